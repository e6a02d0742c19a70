// One player set kept across runs, as the window and a station keep it, against tapsmith-sim-server
// instances: another Target between runs sends the next run's scans to that server, the same
// Target keeps the one connection, and a target nobody serves after a good run is told.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/driver_loader.hpp"
#include "players/player_set.hpp"
#include "support/programs.hpp"
#include "support/sim_environment.hpp"
#include "support/sim_server_process.hpp"

namespace tapsmith::testing {
namespace {

using Lines = std::vector<std::string>;

// The player set of a front end over the driver libraries of this build, playing the demo.
class ConnectionSwitch : public ::testing::Test {
protected:
    ConnectionSwitch() {
        host.opts.file_name = demo_svf();
        host.opts.runtest_unit = run::RuntestUnit::TckPulses;
        host.opts.device = run::Device::Network;
    }
    // One execute pass with `target`; its error count.
    std::uint32_t play_on(const std::string& target) {
        host.opts.target = target;
        players->svf().run_pass(run::PassMode::Execute);
        return players->svf().statistics().error_count;
    }
    // A server that serves one client only: a second connection to it is refused.
    std::unique_ptr<SimServerProcess> one_client_server(const std::string& protocol, const std::string& record) {
        auto server = std::make_unique<SimServerProcess>(protocol, folder.file(record), Lines{"--clients", "1"});
        EXPECT_FALSE(server->target().empty());
        return server;
    }
    // Ends the set (and with it the last connection), so that every server has ended.
    void end_players() { players.reset(); }

    ScratchFolder folder;
    RecordingHost host;
    run::RunControl control;
    FakeClock clock;
    jtag_io::FolderDriverLoader loader{TAPSMITH_BIN_DIR};
    std::unique_ptr<players::PlayerSet> players = std::make_unique<players::PlayerSet>(host, control, loader, clock);
};

TEST_F(ConnectionSwitch, another_target_between_runs_receives_the_next_runs_scans) {
    const struct {
        const char* first;
        const char* second;
    } ways[] = {{"rbb", "rbb"}, {"xvc", "xvc"}, {"rbb", "xvc"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(std::string(way.first) + " then " + way.second);
        host.messages.clear();
        players = std::make_unique<players::PlayerSet>(host, control, loader, clock);
        auto first = one_client_server(way.first, "first.txt");
        auto second = one_client_server(way.second, "second.txt");
        EXPECT_EQ(play_on(first->target()), 0u);
        EXPECT_EQ(play_on(second->target()), 0u);
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        end_players();
        EXPECT_EQ(first->wait(), 0);
        EXPECT_EQ(second->wait(), 0);
        // Both servers saw the whole demo once: the second run went to the second server only.
        const Lines on_first = read_lines(folder.file("first.txt"));
        ASSERT_FALSE(on_first.empty());
        EXPECT_EQ(read_lines(folder.file("second.txt")), on_first);
    }
}

TEST_F(ConnectionSwitch, the_same_target_keeps_one_connection_across_runs) {
    auto server = one_client_server("rbb", "updates.txt");
    EXPECT_EQ(play_on(server->target()), 0u);
    EXPECT_EQ(play_on(server->target()), 0u);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    end_players();
    EXPECT_EQ(server->wait(), 0);
    // Both runs on the one client's chain, one after the other.
    const Lines updates = read_lines(folder.file("updates.txt"));
    ASSERT_FALSE(updates.empty());
    ASSERT_EQ(updates.size() % 2, 0u);
    const auto half = updates.begin() + static_cast<std::ptrdiff_t>(updates.size() / 2);
    EXPECT_EQ(Lines(updates.begin(), half), Lines(half, updates.end()));
}

TEST_F(ConnectionSwitch, a_dead_target_after_a_good_run_gives_the_adapters_message) {
    // The simulated adapter's library reads its chain from here; its trace shows what reached it.
    const SimEnvironment sim;
    const std::string refused = "network: rbb:127.0.0.1:1: cannot connect: Connection refused";
    const struct {
        const char* name;
        run::Device first;
        std::string target;  // of the second run, on the Network device
        std::string message;
    } cases[] = {
        {"nobody listens, after Corvex", run::Device::Corvex, "rbb:127.0.0.1:1", refused},
        {"nobody listens, after a network server", run::Device::Network, "rbb:127.0.0.1:1", refused},
        // The driver library was let go with the first target: none is left over.
        {"no target, after a network server", run::Device::Network, "",
         "network: no target given: the Network device needs xvc:HOST:PORT or rbb:HOST:PORT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        players = std::make_unique<players::PlayerSet>(host, control, loader, clock);
        std::unique_ptr<SimServerProcess> server;
        std::string target;
        if (c.first == run::Device::Network) target = (server = one_client_server("rbb", "good.txt"))->target();
        host.opts.device = c.first;
        ASSERT_EQ(play_on(target), 0u);
        ASSERT_TRUE(host.messages.empty()) << host.messages.front();
        ASSERT_FALSE(players->adapter().message_shown());
        const std::size_t traced = sim.calls().size();

        host.opts.device = run::Device::Network;
        play_on(c.target);
        EXPECT_EQ(host.messages, (Lines{c.message, "Connection to TARGET has been lost"}));
        // What the command line ends with status 3 for.
        EXPECT_TRUE(players->adapter().message_shown());
        // The simulated adapter was let go and got none of the second run's scans.
        const Lines calls = sim.calls();
        EXPECT_EQ(Lines(calls.begin() + static_cast<std::ptrdiff_t>(traced), calls.end()),
                  c.first == run::Device::Corvex ? Lines{"jtag_unload"} : Lines{});
        end_players();
        if (server) {
            EXPECT_EQ(server->wait(), 0);
        }
    }
}

}  // namespace
}  // namespace tapsmith::testing
