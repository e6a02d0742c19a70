// tapsmith-cli over a remote TAP and tapsmith-sim-server as a program: the lost link reported
// with the library's reason, the server's recording, its flags and its refusals.
#include <gtest/gtest.h>

#include <string>

#include "loopback_servers.hpp"
#include "support/background_process.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

std::string cli() { return std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli"; }
std::string demo() { return std::string(TAPSMITH_SOURCE_DIR) + "/examples/demo.svf"; }

TEST(RemoteCli, reports_a_server_that_is_not_there_as_the_lost_connection) {
    const std::string port = std::to_string(closed_port());
    SimEnvironment sim("remote = rbb:127.0.0.1:" + port + "\n");
    const CommandResult r =
        run_command(cli(), {"--settings", "/dev/null", "--runtest", "tck", demo()}, sim.folder().path().string());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("sim-adapter: rbb:127.0.0.1:" + port +
                         ": cannot connect: Connection refused\n"
                         "Connection to TARGET has been lost\n"),
              std::string::npos)
        << r.err;
}

TEST(SimServerProgram, serves_the_demo_over_both_protocols_and_records_its_updates) {
    for (const char* protocol : {"rbb", "xvc"}) {
        SCOPED_TRACE(protocol);
        ScratchFolder folder;
        const std::string record = folder.file("updates.txt");
        BackgroundProcess server(TAPSMITH_SIM_SERVER, {std::string("--") + protocol, "0", "--clients", "1", "--record",
                                                       record, "--timeout", "60"});
        const auto line = server.read_line(10000);
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->rfind(std::string(protocol) + " ", 0), 0u) << *line;
        const std::string config =
            folder.write("sim.conf", std::string("remote = ") + protocol + ":127.0.0.1:" + line->substr(4) + "\n");
        const CommandResult r = run_command(cli(), {"--settings", "/dev/null", "--runtest", "tck", demo()},
                                            folder.path().string(), "", {"TAPSMITH_SIM=" + config});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Errors:   0"), std::string::npos) << r.out;
        EXPECT_EQ(server.wait(), 0);
        const auto lines = read_lines(record);
        ASSERT_GE(lines.size(), 5u);
        // Both IDCODEs, the memory device's IDCODE instruction behind the plain device's BYPASS,
        // then ERASE and its wait in Run-Test/Idle.
        EXPECT_EQ(lines[0], "DR 64 0000000000000000");
        EXPECT_EQ(lines[1], "IR 13 003F");
        EXPECT_EQ(lines[2], "DR 33 000000000");
        EXPECT_EQ(lines[3], "IR 13 00BF");
        EXPECT_EQ(lines[4], "IDLE 20000");
    }
}

TEST(SimServerProgram, refuses_bad_flags_and_a_faulty_chain_file) {
    ScratchFolder folder;
    const std::string chain = folder.write("chain.conf", "device = gadget\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "give --rbb PORT, --xvc PORT, --dap PORT or more than one"},
        {{"--rbb"}, "--rbb needs a value"},
        {{"--rbb", "70000"}, "bad value for --rbb: 70000"},
        {{"--rbb", "0", "--clients", "0"}, "bad value for --clients: 0"},
        {{"--xvc", "0", "--xvc-vector", "1"}, "bad value for --xvc-vector: 1"},
        {{"--dap", "0", "--dap-packet-size", "63"}, "bad value for --dap-packet-size: 63"},
        {{"--dap", "0", "--dap-packet-count", "0"}, "bad value for --dap-packet-count: 0"},
        {{"--rbb", "0", "--speed", "3"}, "unknown flag --speed"},
        {{"--rbb", "0", "--chain", chain}, "chain.conf line 1: a device is \"plain\" or \"memory\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandResult r = run_command(TAPSMITH_SIM_SERVER, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(SimServerProgram, ends_with_status_1_when_its_client_breaks_the_protocol) {
    ScratchFolder folder;
    const std::string errors = folder.file("errors.txt");
    BackgroundProcess server(TAPSMITH_SIM_SERVER, {"--rbb", "0", "--clients", "1", "--timeout", "60"}, errors);
    const auto line = server.read_line(10000);
    ASSERT_TRUE(line.has_value());
    std::string why;
    network::Socket client =
        network::connect_tcp("127.0.0.1", static_cast<std::uint16_t>(std::stoi(line->substr(4))), 5000, why);
    ASSERT_TRUE(client.valid()) << why;
    ASSERT_TRUE(network::exchange(client.fd(), "0415Z", 5, nullptr, 0, 5000, why)) << why;
    EXPECT_EQ(server.wait(), 1);
    EXPECT_EQ(read_lines(errors),
              (std::vector<std::string>{"tapsmith-sim-server: rbb client 1 connected",
                                        "tapsmith-sim-server: rbb client 1 left after 2 TCK cycles: "
                                        "unknown remote-bitbang command byte 90"}));
}

}  // namespace
}  // namespace tapsmith::testing
