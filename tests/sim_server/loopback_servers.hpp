// Servers on loopback inside the test process: the simulation server's own session loop, and
// scripted servers that misbehave on purpose or note what a client sends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "sim_server.hpp"
#include "socket_io.hpp"
#include "support/memory_stream.hpp"

namespace tapsmith::testing {

// Listens on a free loopback port and serves one client on a thread of its own with `serve`.
// The thread ends when the client goes (or after ten seconds without one).
class OneClientServer {
public:
    explicit OneClientServer(std::function<void(int fd)> serve) {
        std::string error;
        listener_ = network::listen_loopback(0, error);
        port_ = network::local_port(listener_.fd());
        thread_ = std::thread([this, serve = std::move(serve)] {
            network::Socket client = network::accept_client(listener_.fd(), 10000);
            if (client.valid()) serve(client.fd());
        });
    }
    ~OneClientServer() { join(); }
    OneClientServer(const OneClientServer&) = delete;
    OneClientServer& operator=(const OneClientServer&) = delete;

    std::uint16_t port() const { return port_; }
    sim::RemoteTarget target(sim::RemoteProtocol protocol) const { return {protocol, "127.0.0.1", port_}; }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    network::Socket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The simulation server's session loop for one client, its recording kept in memory.
class SimulationServer {
public:
    SimulationServer(sim::RemoteProtocol protocol, const sim::ServerOptions& options = {})
        : server_([this, protocol, options](int fd) {
              result_ = protocol == sim::RemoteProtocol::Xvc ? sim::serve_xvc(fd, options, record_.file())
                                                             : sim::serve_remote_bitbang(fd, options, record_.file());
          }),
          protocol_(protocol) {}
    ~SimulationServer() { server_.join(); }
    SimulationServer(const SimulationServer&) = delete;
    SimulationServer& operator=(const SimulationServer&) = delete;

    sim::RemoteTarget target() const { return server_.target(protocol_); }
    // Waits for the client to go; then the session's result and recording.
    const sim::SessionResult& finish() {
        server_.join();
        return result_;
    }
    std::string recording() {
        finish();
        return record_.text();
    }

private:
    MemoryStream record_;
    sim::SessionResult result_;
    OneClientServer server_;
    sim::RemoteProtocol protocol_;
};

// A free loopback port with nobody listening on it.
inline std::uint16_t closed_port() {
    std::string error;
    network::Socket s = network::listen_loopback(0, error);
    return network::local_port(s.fd());
}

}  // namespace tapsmith::testing
