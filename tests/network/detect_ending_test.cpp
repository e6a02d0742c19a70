// --detect over the network: a reading whose closing reset the server never carries out is no
// reading, and Ctrl-C between the scans stops it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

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

// Between one client and the server at `upstream_port`: passes the bytes both ways until `cut`
// of the client's have gone on, then stops passing anything on. Silent: it reads and drops the
// client's bytes until the client goes. Held: it waits until released, then passes on again.
class StallingProxy {
public:
    static constexpr std::size_t no_cut = static_cast<std::size_t>(-1);
    enum class After { Silent, Held };

    StallingProxy(std::uint16_t upstream_port, std::size_t cut, After after)
        : server_([this, upstream_port, cut, after](int client) { relay(client, upstream_port, cut, after); }) {}
    ~StallingProxy() {
        release();
        server_.join();
    }

    std::uint16_t port() const { return server_.port(); }
    // Held: true once the cut is reached, within 30 s.
    bool wait_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits for the client to go; the client's bytes passed on.
    std::size_t passed_on() {
        server_.join();
        return passed_on_;
    }

private:
    void relay(int client, std::uint16_t upstream_port, std::size_t cut, After after) {
        std::string error;
        network::Socket upstream = network::connect_tcp("127.0.0.1", upstream_port, 5000, error);
        std::array<char, 4096> buffer{};
        for (std::size_t limit = cut; upstream.valid();) {
            std::array<pollfd, 2> ready{{{client, POLLIN, 0}, {upstream.fd(), POLLIN, 0}}};
            if (passed_on_ == limit) {
                if (after == After::Silent) break;
                std::unique_lock lock(mutex_);
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
                limit = no_cut;
            }
            if (::poll(ready.data(), ready.size(), 10000) <= 0) break;
            const int from = ready[0].revents != 0 ? client : upstream.fd();
            const int to = from == client ? upstream.fd() : client;
            const std::size_t most = from == client ? std::min(buffer.size(), limit - passed_on_) : buffer.size();
            const ssize_t got = ::recv(from, buffer.data(), most, 0);
            if (got <= 0) break;
            if (!network::exchange(to, buffer.data(), static_cast<std::size_t>(got), nullptr, 0, 5000, error)) break;
            if (from == client) passed_on_ += static_cast<std::size_t>(got);
        }
        // Silent: what the client still sends is read and dropped, nothing answered.
        for (pollfd from{client, POLLIN, 0}; ::poll(&from, 1, 10000) > 0;) {
            if (::recv(client, buffer.data(), buffer.size(), 0) <= 0) break;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::size_t passed_on_ = 0;
    OneClientServer server_;
};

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
            StallingProxy proxy(server.target().port, StallingProxy::no_cut, StallingProxy::After::Silent);
            const CommandResult whole = run_command(cli(), detect_args(scheme, proxy.port()));
            ASSERT_EQ(whole.status, 0) << whole.err;
            ASSERT_NE(whole.out.find("2 devices"), std::string::npos) << whole.out;
            total = proxy.passed_on();
        }
        SimulationServer server(protocol_of(scheme));
        StallingProxy proxy(server.target().port, total - closing_bytes(scheme), StallingProxy::After::Silent);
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
        StallingProxy proxy(server.target().port, 40, StallingProxy::After::Held);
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
