// tapsmith-sim-server without --clients: one client after another, over either protocol, each
// on a fresh chain, until it is stopped; a line on standard error for each client that connects
// and for each that leaves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/background_process.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

std::string cli() { return std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli"; }
std::string demo() { return std::string(TAPSMITH_SOURCE_DIR) + "/examples/demo.svf"; }

// The lines of `file` once it holds at least `count` of them; what it holds after a minute.
std::vector<std::string> wait_for_lines(const std::string& file, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> lines = read_lines(file);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = read_lines(file);
    }
    return lines;
}

TEST(SimServerUntilStopped, serves_one_client_after_another_until_it_is_stopped) {
    ScratchFolder folder;
    const std::string errors = folder.file("errors.txt");
    const std::string record = folder.file("updates.txt");
    BackgroundProcess server(TAPSMITH_SIM_SERVER, {"--rbb", "0", "--xvc", "0", "--record", record, "--timeout", "60"},
                             errors);
    const auto rbb = server.read_line(10000);
    const auto xvc = server.read_line(10000);
    ASSERT_TRUE(rbb && rbb->rfind("rbb ", 0) == 0);
    ASSERT_TRUE(xvc && xvc->rfind("xvc ", 0) == 0);

    // detect, then play, then detect again, as a newcomer would; the second and third find the
    // server still there
    struct Client {
        std::string target;
        std::vector<std::string> flags;
    };
    const Client clients[] = {
        {"rbb:127.0.0.1:" + rbb->substr(4), {"--detect"}},
        {"xvc:127.0.0.1:" + xvc->substr(4), {"--runtest", "tck", demo()}},
        {"rbb:127.0.0.1:" + rbb->substr(4), {"--detect"}},
    };
    std::vector<std::string> reports;
    for (const Client& c : clients) {
        SCOPED_TRACE(c.target);
        std::vector<std::string> args = {"--settings", "/dev/null", "--device", "network", "--target", c.target};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const CommandResult r = run_command(cli(), args, folder.path(), "", {"TAPSMITH_SIM="});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        reports.push_back(r.out);
    }
    // each client had a fresh chain: the detection after the demo's programming reads the same
    EXPECT_NE(reports[0].find("devices, instruction registers"), std::string::npos) << reports[0];
    EXPECT_EQ(reports[2], reports[0]);

    const std::vector<std::string> lines = wait_for_lines(errors, 6);
    const char* const expected[] = {
        "tapsmith-sim-server: rbb client 1 connected",
        "tapsmith-sim-server: rbb client 1 left after [1-9][0-9]* TCK cycles",
        "tapsmith-sim-server: xvc client 2 connected",
        "tapsmith-sim-server: xvc client 2 left after [1-9][0-9]* TCK cycles",
        "tapsmith-sim-server: rbb client 3 connected",
        "tapsmith-sim-server: rbb client 3 left after [1-9][0-9]* TCK cycles",
    };
    ASSERT_EQ(lines.size(), std::size(expected)) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
    // the demo's Updates are in the record, between the detections'
    const std::vector<std::string> updates = read_lines(record);
    EXPECT_NE(std::find(updates.begin(), updates.end(), "IDLE 20000"), updates.end());

    // still serving: only a signal ends it
    EXPECT_EQ(::waitpid(server.pid(), nullptr, WNOHANG), 0);
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.wait(), 128 + SIGTERM);
}

TEST(SimServerUntilStopped, with_clients_it_ends_after_that_many) {
    ScratchFolder folder;
    const std::string errors = folder.file("errors.txt");
    BackgroundProcess server(TAPSMITH_SIM_SERVER, {"--rbb", "0", "--clients", "2", "--timeout", "60"}, errors);
    const auto line = server.read_line(10000);
    ASSERT_TRUE(line && line->rfind("rbb ", 0) == 0);
    for (int i = 0; i < 2; ++i) {
        const CommandResult r = run_command(cli(),
                                            {"--settings", "/dev/null", "--device", "network", "--target",
                                             "rbb:127.0.0.1:" + line->substr(4), "--detect"},
                                            folder.path(), "", {"TAPSMITH_SIM="});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(read_lines(errors).size(), 4u);
}

}  // namespace
}  // namespace tapsmith::testing
