// --detect over the network: a reading whose closing reset the server never carries out is no
// reading, and Ctrl-C between the scans stops it (also the reading before a play).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cutting_proxy.hpp"
#include "sim_server/loopback_servers.hpp"
#include "support/background_process.hpp"
#include "support/json_value.hpp"
#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

std::string cli() { return std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli"; }

sim::RemoteProtocol protocol_of(const std::string& scheme) {
    return scheme == "rbb" ? sim::RemoteProtocol::RemoteBitbang : sim::RemoteProtocol::Xvc;
}

std::vector<std::string> detect_args(const std::string& scheme, std::uint16_t port) {
    return {"--settings", "/dev/null", "--device", "network", "--target", scheme + ":127.0.0.1:" + std::to_string(port),
            "--detect"};
}

// The closing reset is the last the client sends: as one XVC message (the header, one byte of
// TMS and one of TDI), as remote-bitbang's three cycles of two bytes, the read that confirms
// them and the goodbye.
std::size_t closing_bytes(const std::string& scheme) { return scheme == "xvc" ? 12 : 8; }

TEST(DetectOverTheNetwork, a_server_silent_before_the_closing_reset_is_a_lost_link) {
    for (const std::string scheme : {"xvc", "rbb"}) {
        SCOPED_TRACE(scheme);
        std::size_t total = 0;
        {
            SimulationServer server(protocol_of(scheme));
            CuttingProxy proxy(server.target().port, CuttingProxy::no_cut, CuttingProxy::Close::Silent);
            const CommandResult whole = run_command(cli(), detect_args(scheme, proxy.port()));
            ASSERT_EQ(whole.status, 0) << whole.err;
            ASSERT_NE(whole.out.find("2 devices"), std::string::npos) << whole.out;
            total = proxy.passed_on();
        }
        SimulationServer server(protocol_of(scheme));
        CuttingProxy proxy(server.target().port, total - closing_bytes(scheme), CuttingProxy::Close::Silent);
        const CommandResult r =
            run_command(cli(), detect_args(scheme, proxy.port()), ".", "", {"TAPSMITH_NETWORK_TIMEOUT_MS=1000"});
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_EQ(r.out.find("2 devices"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("no answer within 1000 ms\nConnection to TARGET has been lost\n"), std::string::npos)
            << r.err;
    }
}

// What tapsmith-cli with `args` after the settings, device and target did when its first scan
// of the chain was held (by a proxy in front of the server of `scheme`) until it had taken a
// Ctrl-C: its exit status, standard output and standard error.
struct StoppedReading {
    int status = -1;
    std::string out;
    std::string err;
};

StoppedReading ctrl_c_in_the_first_scan(const std::string& scheme, const std::vector<std::string>& args,
                                        const ScratchFolder& folder) {
    SimulationServer server(protocol_of(scheme));
    // Held inside the first scan of the chain, long before its end.
    CuttingProxy proxy(server.target().port, 40, CuttingProxy::Close::Hold);
    std::vector<std::string> words = {"-c",
                                      "TAPSMITH_NETWORK_TIMEOUT_MS=60000 exec \"$0\" \"$@\"",
                                      cli(),
                                      "--settings",
                                      "/dev/null",
                                      "--device",
                                      "network",
                                      "--target",
                                      scheme + ":127.0.0.1:" + std::to_string(proxy.port())};
    words.insert(words.end(), args.begin(), args.end());
    const std::string err_file = folder.file(scheme + ".err");
    BackgroundProcess run("/bin/sh", words, err_file);
    StoppedReading r;
    if (!run.started() || !proxy.wait_held()) return r;
    ::kill(run.pid(), SIGINT);
    // The note that the handler writes: the signal has been taken.
    for (int i = 0; i < 3000 && r.err.find("stopping after this statement") == std::string::npos; ++i) {
        ::poll(nullptr, 0, 10);
        std::ifstream in(err_file);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
    }
    proxy.release();
    while (auto line = run.read_line(30000)) r.out += *line + "\n";
    r.status = run.wait();
    std::ifstream in(err_file);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

TEST(DetectOverTheNetwork, the_first_ctrl_c_stops_the_reading_after_its_scan) {
    ScratchFolder folder;
    for (const std::string scheme : {"xvc", "rbb"}) {
        SCOPED_TRACE(scheme);
        const StoppedReading r = ctrl_c_in_the_first_scan(scheme, {"--detect"}, folder);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find("tapsmith-cli: detect aborted: no chain read\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("2 devices"), std::string::npos) << r.out;
    }
}

// The reading before a play (for the preflight, or for the padding of --tap's device) stops as
// Detect's does: nothing is played, and the record says "aborted".
TEST(DetectOverTheNetwork, the_first_ctrl_c_stops_the_reading_before_a_play) {
    ScratchFolder folder;
    const std::string file = folder.write("short.svf", "SIR 8 TDI(FF);\nRUNTEST 10 TCK;\n");
    const std::string record = folder.file("r.json");
    const std::vector<std::vector<std::string>> requests = {{"--preflight"}, {"--tap", "1"}};
    for (const std::string scheme : {"xvc", "rbb"}) {
        for (const auto& request : requests) {
            SCOPED_TRACE(scheme + " " + request.front());
            std::filesystem::remove(record);
            std::vector<std::string> args = request;
            for (const std::string& a : {std::string("--verbose"), std::string("--result"), record, file})
                args.push_back(a);
            const StoppedReading r = ctrl_c_in_the_first_scan(scheme, args, folder);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find("tapsmith-cli: aborted while reading the chain: nothing was played\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("status: Programming"), std::string::npos) << "nothing was played: " << r.err;
            const auto v = parse_json(file_text(record));
            ASSERT_TRUE(v) << file_text(record);
            EXPECT_EQ((*v)["outcome"].text, "aborted");
            EXPECT_EQ((*v)["exit_status"].number(), 1);
        }
    }
}

}  // namespace
}  // namespace tapsmith::testing
