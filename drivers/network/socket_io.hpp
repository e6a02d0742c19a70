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

// The wait for one whole answer: `timeout_ms` in all, shared by every poll that brings a
// piece of it, each taking from it what it lasted. A peer that sends a byte now and then
// cannot stretch an answer past the timeout; time spent between polls (the caller's own work)
// is not counted.
class AnswerWait {
public:
    explicit AnswerWait(std::uint32_t timeout_ms)
        : timeout_ms_(timeout_ms), left_us_(std::int64_t{timeout_ms} * 1000) {}

    std::uint32_t timeout_ms() const { return timeout_ms_; }
    // The whole timeout again, for the next answer.
    void restart() {
        left_us_ = std::int64_t{timeout_ms_} * 1000;
        got_some_ = false;
    }
    // What is left, in whole milliseconds rounded up, for poll().
    int left_ms() const;
    // Takes `us` microseconds from what is left.
    void spend(std::int64_t us) { left_us_ = left_us_ > us ? left_us_ - us : 0; }
    // Part of the answer came.
    void got_some() { got_some_ = true; }
    // The text of the timeout: "no answer within N ms", or "no whole answer within N ms" when
    // some of it came.
    std::string timeout_text() const;

private:
    std::uint32_t timeout_ms_;
    std::int64_t left_us_;
    bool got_some_ = false;
};

// Sends all `out_size` bytes of `out` while receiving exactly `in_size` bytes into `in` (both
// at once, so that neither side's buffers fill up and stall the other), all within what is left
// of `wait`. False with `error` when the peer closed the connection, a socket error occurred or
// the wait ran out.
bool exchange(int fd, const char* out, std::size_t out_size, char* in, std::size_t in_size, AnswerWait& wait,
              std::string& error);
// The same within a wait of its own of `timeout_ms`.
bool exchange(int fd, const char* out, std::size_t out_size, char* in, std::size_t in_size, std::uint32_t timeout_ms,
              std::string& error);

// One step of a conversation in which answers come back while messages still go out: waits,
// within what is left of `wait`, until the socket takes bytes (when `out_size` > 0) or brings
// some (when `in_capacity` > 0), then sends what it takes of `out` and receives at most
// `in_capacity` bytes into `in`; `sent` and `received` are the counts. False with `error` when
// the peer closed the connection, a socket error occurred or the wait ran out.
bool exchange_some(int fd, const char* out, std::size_t out_size, std::size_t& sent, char* in, std::size_t in_capacity,
                   std::size_t& received, AnswerWait& wait, std::string& error);

// Receives what is there, at most `capacity` bytes, waiting for the first within what is left
// of `wait`. The count received; 0 when the peer closed the connection; -1 with `error` on a
// socket error or when the wait ran out.
long receive_some(int fd, char* buffer, std::size_t capacity, AnswerWait& wait, std::string& error);
// The same within a wait of its own of `timeout_ms`.
long receive_some(int fd, char* buffer, std::size_t capacity, std::uint32_t timeout_ms, std::string& error);

// The text of a wait that timed out: "no answer within N ms".
std::string no_answer_text(std::uint32_t timeout_ms);

// What the peer did since the last exchange, looked at without waiting: nothing, sent bytes
// nobody asked for, or closed (or broke) the connection.
enum class PeerActivity { Nothing, Data, Closed };
PeerActivity peer_activity(int fd);

}  // namespace tapsmith::network
