// --detect over the network: a reading whose closing reset the server never carries out is no
// reading, and Ctrl-C between the scans stops it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cutting_proxy.hpp"
#include "sim_server/loopback_servers.hpp"
#include "support/background_process.hpp"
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

TEST(DetectOverTheNetwork, the_first_ctrl_c_stops_the_reading_after_its_scan) {
    ScratchFolder folder;
    for (const std::string scheme : {"xvc", "rbb"}) {
        SCOPED_TRACE(scheme);
        SimulationServer server(protocol_of(scheme));
        // Held inside the first scan of the chain, long before its end.
        CuttingProxy proxy(server.target().port, 40, CuttingProxy::Close::Hold);
        std::vector<std::string> args = {"-c", "TAPSMITH_NETWORK_TIMEOUT_MS=60000 exec \"$0\" \"$@\"", cli()};
        for (const std::string& a : detect_args(scheme, proxy.port())) args.push_back(a);
        const std::string err_file = folder.file(scheme + ".err");
        BackgroundProcess detect("/bin/sh", args, err_file);
        ASSERT_TRUE(detect.started());
        ASSERT_TRUE(proxy.wait_held());
        ::kill(detect.pid(), SIGINT);
        // The note that the handler writes: the signal has been taken.
        std::string err;
        for (int i = 0; i < 3000 && err.find("stopping after this statement") == std::string::npos; ++i) {
            ::poll(nullptr, 0, 10);
            std::ifstream in(err_file);
            err.assign(std::istreambuf_iterator<char>(in), {});
        }
        proxy.release();
        std::string out;
        while (auto line = detect.read_line(30000)) out += *line + "\n";
        EXPECT_EQ(detect.wait(), 1) << out;
        std::ifstream in(err_file);
        err.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(err.find("tapsmith-cli: detect aborted: no chain read\n"), std::string::npos) << err;
        EXPECT_EQ(out.find("2 devices"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace tapsmith::testing
