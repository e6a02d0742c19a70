// CuttingProxy: a server that stops carrying out what it gets, played between a client and a
// real server on loopback.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/sockets.hpp"
#include "sim_server/loopback_servers.hpp"

namespace tapsmith::testing {

// Stands between one client and the server at `upstream_port`: passes the client's bytes on
// and the answers back until `cut` of the client's bytes have gone through (never, with no
// cut). Then, as `close` says: closes both connections at once; or, as a server that stopped
// carrying out what it gets and goes a moment later, once the client has sent nothing more for
// 100 ms; or stays silent, without closing, until the client goes; or holds everything until
// release(), then passes on again without a cut. What the client sends to a server that no
// longer carries it out is read and dropped. Counts the bytes it passed on.
class CuttingProxy {
public:
    static constexpr std::size_t no_cut = static_cast<std::size_t>(-1);
    enum class Close { AtOnce, AfterSilence, Silent, Hold };

    CuttingProxy(std::uint16_t upstream_port, std::size_t cut, Close close = Close::AtOnce)
        : server_([this, upstream_port, cut, close](int client) { relay(client, upstream_port, cut, close); }) {}
    ~CuttingProxy() {
        release();
        server_.join();
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    std::uint16_t port() const { return server_.port(); }
    // Waits for the client to go; the client's bytes passed on.
    std::size_t passed_on() {
        server_.join();
        return passed_on_;
    }
    // Hold: true once the cut is reached, waiting at most 30 s for it.
    bool wait_held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }
    // Hold: passes on again.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void hold() {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

    void relay(int client, std::uint16_t upstream_port, std::size_t cut, Close close) {
        std::string error;
        network::Socket upstream = network::connect_tcp("127.0.0.1", upstream_port, 5000, error);
        std::array<char, 4096> buffer{};
        // false: the connection ended or broke
        const auto take = [&](int from, std::size_t most, std::size_t& got) {
            const platform::Transfer t = platform::receive_socket(from, buffer.data(), most, got, error);
            return t == platform::Transfer::Done || t == platform::Transfer::WouldBlock;
        };
        // Waits for either socket to bring something; false when neither does in `timeout_ms`.
        std::array<platform::SocketWatch, 2> ready{};
        const auto wait = [&](std::size_t count, int timeout_ms) {
            for (std::size_t i = 0; i < count; ++i) ready[i].want_read = true;
            return platform::wait_for_sockets(ready.data(), count, timeout_ms, error) ==
                   platform::SocketWaitResult::Ready;
        };
        const auto came = [](const platform::SocketWatch& w) { return w.readable || w.ended; };
        for (;;) {
            if (passed_on_ >= cut && close != Close::Hold) break;
            if (passed_on_ >= cut) {
                hold();
                cut = no_cut;
            }
            if (!upstream.valid()) break;
            ready[0].socket = client;
            ready[1].socket = upstream.fd();
            if (!wait(2, 10000)) break;
            std::size_t got = 0;
            if (came(ready[0])) {
                if (!take(client, std::min(buffer.size(), cut - passed_on_), got)) break;
                if (!network::exchange(upstream.fd(), buffer.data(), got, nullptr, 0, 5000, error)) break;
                passed_on_ += got;
            }
            if (came(ready[1])) {
                if (!take(upstream.fd(), buffer.size(), got)) break;
                if (!network::exchange(client, buffer.data(), got, nullptr, 0, 5000, error)) break;
            }
        }
        upstream.close();
        if (close == Close::AfterSilence || close == Close::Silent) {
            const int quiet_ms = close == Close::Silent ? 10000 : 100;
            ready[0].socket = client;
            while (wait(1, quiet_ms)) {
                std::size_t got = 0;
                if (!take(client, buffer.size(), got)) break;
            }
        }
        platform::shutdown_socket(client);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::size_t passed_on_ = 0;
    OneClientServer server_;
};

}  // namespace tapsmith::testing
