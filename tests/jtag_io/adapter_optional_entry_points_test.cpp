// The optional entry points at the adapter: bound when the library has them (jtag_unload once
// before the library is released, the target before init_jtag_controller, frequency and VCD on
// request), and a library without them accepted as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/library_files.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

class OptionalEntryPoints : public ::testing::Test {
protected:
    OptionalEntryPoints() {
        std::filesystem::create_directories(lib_dir);
        host.opts.device = run::Device::Corvex;
        host.opts.port = 0;
        host.opts.tck = run::choice_at<run::TckSpeed>(0);
    }
    void install(const std::string& source) {
        std::filesystem::copy_file(source, lib_dir + "/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    long count(const std::string& call) const {
        const Lines calls = sim.calls();
        return std::count(calls.begin(), calls.end(), call);
    }

    testing::SimEnvironment sim;
    std::string lib_dir = sim.folder().file("lib");
    testing::RecordingHost host;
    FolderDriverLoader loader{lib_dir};
};

TEST_F(OptionalEntryPoints, a_library_with_them_gets_the_target_first_and_jtag_unload_last_once) {
    install(TAPSMITH_SIM_CVXLINK);
    const std::string vcd = sim.folder().file("cycles.vcd");
    {
        Adapter adapter(host, host, loader);
        host.opts.target = "xvc:127.0.0.1:2542";
        adapter.adapter_state_move(1);
        EXPECT_TRUE(adapter.set_frequency(2000000));
        adapter.start_signal_dump(vcd);
        adapter.adapter_state_move(0);
        EXPECT_EQ(adapter.stop_signal_dump(), "");
    }
    // right after jtag_set_vcd the library says that the file opened
    EXPECT_EQ(sim.calls(),
              (Lines{"jtag_set_target text=xvc:127.0.0.1:2542", "init_jtag_controller port=0 speed=1",
                     "jtag_driver_configuration flags=256", "state_jump state=6", "state_move state=1",
                     "jtag_set_frequency hz=2000000", "jtag_set_vcd path=" + vcd,
                     "jtag_error_message result=", "state_move state=0", "jtag_set_vcd path=none", "jtag_unload"}));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_GT(std::filesystem::file_size(vcd), 0u);
}

TEST_F(OptionalEntryPoints, a_dump_file_the_library_cannot_create_comes_back_named_with_the_reason) {
    install(TAPSMITH_SIM_CVXLINK);
    const std::string vcd = sim.folder().file("missing/cycles.vcd");
    // handed over at the connection (before init_jtag_controller) and while connected
    for (const bool connected_first : {false, true}) {
        SCOPED_TRACE(connected_first);
        Adapter adapter(host, host, loader);
        if (connected_first) adapter.adapter_state_move(1);
        adapter.start_signal_dump(vcd);
        adapter.adapter_state_move(0);
        EXPECT_EQ(adapter.stop_signal_dump(), vcd + ": No such file or directory");
        EXPECT_EQ(adapter.stop_signal_dump(), "");
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(vcd));
}

TEST_F(OptionalEntryPoints, a_lost_link_unloads_once_and_the_next_connection_unloads_again) {
    install(TAPSMITH_SIM_CVXLINK);
    sim.folder().write("sim.conf", "fail_link_after = 4\ntrace = " + sim.trace_file() + "\n");
    {
        Adapter adapter(host, host, loader);
        adapter.adapter_check_error();
        adapter.adapter_connection_lost();
        EXPECT_EQ(count("jtag_unload"), 1);
        adapter.adapter_check_error();
    }
    EXPECT_EQ(count("jtag_unload"), 2);
    EXPECT_EQ(sim.calls().back(), "jtag_unload");
}

TEST_F(OptionalEntryPoints, a_library_without_them_is_still_accepted) {
    install(TAPSMITH_SIM_FIXTURE_CLASSIC);
    {
        Adapter adapter(host, host, loader);
        host.opts.target = "rbb:127.0.0.1:9824";
        adapter.adapter_state_move(1);
        EXPECT_EQ(adapter.connection_state(), 2);
        EXPECT_FALSE(adapter.set_frequency(2000000));
        adapter.start_signal_dump(sim.folder().file("cycles.vcd"));
        EXPECT_EQ(adapter.stop_signal_dump(), no_jtag_set_vcd);  // asked for, and none written
    }
    EXPECT_EQ(sim.calls(), (Lines{"init_jtag_controller port=0 speed=1", "jtag_driver_configuration flags=256",
                                  "state_jump state=6", "state_move state=1"}));
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace tapsmith::jtag_io
