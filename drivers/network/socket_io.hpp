// TCP for the remote links and the simulation server: connecting, listening, sending and
// receiving, each wait bounded, so that a silent peer never hangs the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tapsmith::network {

// An owned socket descriptor, closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

// Connects to `host` (a name or a numeric address) at `port` within `timeout_ms`. The socket
// is non-blocking, with TCP_NODELAY. On failure the socket is invalid and `error` says why.
Socket connect_tcp(const std::string& host, std::uint16_t port, std::uint32_t timeout_ms, std::string& error);

// Listens on 127.0.0.1 at `port` (0: a free port chosen by the system). Invalid with `error`
// on failure. `receive_buffer` > 0 asks for that many bytes of receive buffer on every accepted
// connection (set before listening, so that the window can grow to it); the system caps it at
// net.core.rmem_max unless the process may exceed that. 0 keeps the system's default.
Socket listen_loopback(std::uint16_t port, std::string& error, int receive_buffer = 0);

// The local port a socket is bound to; 0 when it cannot be told.
std::uint16_t local_port(int fd);

// Waits at most `timeout_ms` for a connection on the listening socket `fd`; the accepted
// socket is non-blocking, with TCP_NODELAY. Invalid on timeout or failure.
Socket accept_client(int fd, std::uint32_t timeout_ms);

// Sends all `out_size` bytes of `out` while receiving exactly `in_size` bytes into `in` (both
// at once, so that neither side's buffers fill up and stall the other). No single wait lasts
// longer than `timeout_ms`. False with `error` when the peer closed the connection, a socket
// error occurred or the peer stayed silent too long.
bool exchange(int fd, const char* out, std::size_t out_size, char* in, std::size_t in_size, std::uint32_t timeout_ms,
              std::string& error);

// One step of a conversation in which answers come back while messages still go out: waits at
// most `timeout_ms` until the socket takes bytes (when `out_size` > 0) or brings some (when
// `in_capacity` > 0), then sends what it takes of `out` and receives at most `in_capacity`
// bytes into `in`; `sent` and `received` are the counts. False with `error` when the peer
// closed the connection, a socket error occurred or nothing happened within the timeout.
bool exchange_some(int fd, const char* out, std::size_t out_size, std::size_t& sent, char* in, std::size_t in_capacity,
                   std::size_t& received, std::uint32_t timeout_ms, std::string& error);

// Receives what is there, at most `capacity` bytes, waiting at most `timeout_ms` for the
// first. The count received; 0 when the peer closed the connection; -1 with `error` on a
// socket error or a timeout.
long receive_some(int fd, char* buffer, std::size_t capacity, std::uint32_t timeout_ms, std::string& error);

// The text of a wait that timed out: "no answer within N ms".
std::string no_answer_text(std::uint32_t timeout_ms);

// What the peer did since the last exchange, looked at without waiting: nothing, sent bytes
// nobody asked for, or closed (or broke) the connection.
enum class PeerActivity { Nothing, Data, Closed };
PeerActivity peer_activity(int fd);

}  // namespace tapsmith::network
