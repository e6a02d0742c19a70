// ScriptedPeer: the far end of a link's connection, whose every byte is the fuzz input. The
// input is queued for the link at once and the far end then stops sending, so that a link
// waiting for more sees the connection closed instead of a timeout: a run never waits.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "socket_io.hpp"

namespace tapsmith::fuzzing {

// The links' timeout here. Answers never wait for it (the peer's end is closed once the input is
// sent), but the peer reads what the link sends only between steps: a session of many small
// shifts fills the socket buffer, and the link then waits this long for room, as it would for a
// peer that stopped reading, before it gives the link up.
inline constexpr int peer_wait_ms = 250;

class ScriptedPeer {
public:
    ScriptedPeer(const std::uint8_t* data, std::size_t size) {
        std::array<int, 2> ends{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()) != 0) std::abort();
        client_ = network::Socket(ends[0]);
        peer_ = network::Socket(ends[1]);
        // What the socket buffers do not hold is never sent, as from a peer that stalls.
        std::size_t done = 0;
        while (done < size) {
            const ssize_t put = ::send(peer_.fd(), data + done, size - done, MSG_NOSIGNAL);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::shutdown(peer_.fd(), SHUT_WR);
    }

    // The link's end; taken once.
    network::Socket client() { return std::move(client_); }

    // Reads and drops what the link sent so far, so that its messages always find room.
    void drain() {
        std::array<char, 4096> sink{};
        while (::recv(peer_.fd(), sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
        }
    }

private:
    network::Socket client_;
    network::Socket peer_;
};

}  // namespace tapsmith::fuzzing
