// The connection follows the options: a pass or a reading of the chain that begins with another
// Device, Port, TCK or Target than the open connection was made with unloads the driver and
// connects anew; with the same choices the connection lasts; within a pass nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chain/chain_run.hpp"
#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "sim_in_process.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

// The in-process simulated adapter, connected for Corvex on USB 0 at 6 MHz without a target.
class ConnectionFollowsOptions : public ::testing::Test {
protected:
    ConnectionFollowsOptions() {
        host.opts.device = run::Device::Corvex;
        host.opts.port = 0;
        host.opts.tck = run::TckSpeed::Mhz6;
        host.opts.target.clear();
        host.opts.file_name = sim.folder().write("program.svf", "SIR 8 TDI(FF);\nSDR 8 TDI(00);\n");
    }
    // The trace's calls since the last look.
    Lines new_calls() {
        const Lines all = sim.calls();
        Lines fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    testing::SimEnvironment sim;
    FunctionTableLoader loader = sim::in_process_loader();
    testing::RecordingHost host;
    run::RunControl control;
    testing::FakeClock clock;
    Adapter adapter{host, host, loader};

private:
    std::size_t seen_ = 0;
};

// The connection's first calls for port, speed code and configuration flags.
Lines connecting(int port, int speed, int flags) {
    return {"init_jtag_controller port=" + std::to_string(port) + " speed=" + std::to_string(speed),
            "jtag_driver_configuration flags=" + std::to_string(flags), "state_jump state=6"};
}

TEST_F(ConnectionFollowsOptions, another_choice_unloads_and_connects_anew_and_the_same_keeps_the_connection) {
    const Lines asked = {"jtag_io_error result=0"};
    const auto then = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct Case {
        const char* name;
        std::function<void(run::RunOptions&)> change;
        Lines calls;  // after the change, by follow_options and one error check
        bool connected;
    } cases[] = {
        {"unchanged", [](run::RunOptions&) {}, asked, true},
        {"options the connection is not made with",
         [](run::RunOptions& o) {
             o.retry_text = "3";
             o.syntax_check = !o.syntax_check;
         },
         asked, true},
        {"Device", [](run::RunOptions& o) { o.device = run::Device::Corvex2; },
         then(then({"jtag_unload"}, connecting(0, 1, 768)), asked), true},
        {"Port", [](run::RunOptions& o) { o.port = 3; }, then(then({"jtag_unload"}, connecting(3, 1, 256)), asked),
         true},
        {"no Port", [](run::RunOptions& o) { o.port = -1; },
         then(then({"jtag_unload"}, connecting(255, 1, 256)), asked), true},
        {"TCK", [](run::RunOptions& o) { o.tck = run::TckSpeed::Khz1; },
         then(then({"jtag_unload"}, connecting(0, 8, 256)), asked), true},
        {"Target", [](run::RunOptions& o) { o.target = "xvc:127.0.0.1:2542"; },
         then(then({"jtag_unload", "jtag_set_target text=xvc:127.0.0.1:2542"}, connecting(0, 1, 256)), asked), true},
        {"no Device", [](run::RunOptions& o) { o.device = run::Device::None; }, {"jtag_unload"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingHost case_host;
        case_host.opts = host.opts;
        Adapter a(case_host, case_host, loader);
        ASSERT_EQ(a.adapter_check_error(), 0u);
        new_calls();
        c.change(case_host.opts);
        a.follow_options();
        a.adapter_check_error();
        EXPECT_EQ(new_calls(), c.calls);
        EXPECT_EQ(a.connection_state() != connection_not_connected, c.connected);
        EXPECT_EQ(loader.drivers_loaded(), c.connected ? 1 : 0);
        EXPECT_TRUE(case_host.messages.empty());
        // A second look at the same options finds nothing to do.
        a.follow_options();
        a.adapter_check_error();
        EXPECT_EQ(new_calls(), c.connected ? asked : Lines{});
    }
}

TEST_F(ConnectionFollowsOptions, without_a_connection_nothing_is_loaded_or_released) {
    host.opts.port = 7;
    adapter.follow_options();
    EXPECT_EQ(loader.loads_asked(), 0);
    EXPECT_TRUE(new_calls().empty());
}

TEST_F(ConnectionFollowsOptions, an_execute_pass_follows_at_its_start_and_a_syntax_check_never_reaches_the_driver) {
    svf::Player player(host, control, adapter, clock);
    player.run_pass(svf::PassMode::Execute);
    ASSERT_EQ(adapter.connection_state(), 2);
    new_calls();

    host.opts.port = 4;
    player.run_pass(svf::PassMode::SyntaxCheck);
    EXPECT_TRUE(new_calls().empty());

    player.run_pass(svf::PassMode::Execute);
    const Lines calls = new_calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 4),
              (Lines{"jtag_unload", "init_jtag_controller port=4 speed=1", "jtag_driver_configuration flags=256",
                     "state_jump state=6"}));
    // The file's scans went to the new connection.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "jtag_unload"), 1);
    EXPECT_NE(std::find_if(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("scan_", 0) == 0; }),
              calls.end());
    EXPECT_EQ(player.statistics().error_count, 0u);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ConnectionFollowsOptions, a_change_within_a_pass_waits_for_the_next_pass) {
    svf::Player player(host, control, adapter, clock);
    player.run_pass(svf::PassMode::Execute);
    new_calls();
    // Changed while the pass runs (as the window lets the operator do at each breath).
    host.on_poll = [this] { host.opts.tck = run::TckSpeed::Khz1; };
    std::string text;
    for (int i = 0; i < 40; ++i) text += "SDR 8 TDI(00);\n";
    host.opts.file_name = sim.folder().write("long.svf", text);
    player.run_pass(svf::PassMode::Execute);
    ASSERT_GT(host.polls, 0);
    const Lines during = new_calls();
    EXPECT_EQ(std::count(during.begin(), during.end(), "jtag_unload"), 0);
    host.on_poll = nullptr;

    player.run_pass(svf::PassMode::Execute);
    const Lines next = new_calls();
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(Lines(next.begin(), next.begin() + 2), (Lines{"jtag_unload", "init_jtag_controller port=0 speed=8"}));
}

TEST_F(ConnectionFollowsOptions, a_reading_of_the_chain_follows_too) {
    ASSERT_EQ(adapter.adapter_check_error(), 0u);
    new_calls();
    host.opts.device = run::Device::Corvex2;
    const jtag::DeviceList devices;
    jtag::ChainSession session(adapter, clock, devices, "6 Mhz.");
    ASSERT_NE(session.reading(), nullptr);
    const Lines calls = new_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 3),
              (Lines{"jtag_unload", "init_jtag_controller port=0 speed=1", "jtag_driver_configuration flags=768"}));
    EXPECT_EQ(adapter.connection_state(), 3);
}

}  // namespace
}  // namespace tapsmith::jtag_io
