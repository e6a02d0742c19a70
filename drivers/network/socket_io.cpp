// TCP with bounded waits: every blocking step is a wait with a timeout on a non-blocking socket,
// over the system's calls of platform/sockets.hpp.
#include "socket_io.hpp"

#include <chrono>
#include <vector>

#include "platform/sockets.hpp"

namespace tapsmith::network {

namespace {

using platform::SocketWaitResult;
using platform::SocketWatch;
using platform::Transfer;

int clamp_timeout(std::uint32_t timeout_ms) {
    return timeout_ms > 0x7fffffffu ? 0x7fffffff : static_cast<int>(timeout_ms);
}

// One wait on `watch` within what is left of `wait`, which loses what the wait lasted.
SocketWaitResult wait_within(SocketWatch& watch, AnswerWait& wait, std::string& words) {
    const auto start = std::chrono::steady_clock::now();
    const SocketWaitResult result = platform::wait_for_sockets(&watch, 1, wait.left_ms(), words);
    wait.spend(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    return result;
}

std::string wait_error(SocketWaitResult result, const AnswerWait& wait, const std::string& words) {
    return result == SocketWaitResult::TimedOut ? wait.timeout_text() : "poll failed: " + words;
}

SocketWatch watch_of(int fd, bool read, bool write) {
    SocketWatch watch;
    watch.socket = fd;
    watch.want_read = read;
    watch.want_write = write;
    return watch;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Socket::close() {
    if (fd_ >= 0) platform::close_socket(fd_);
    fd_ = -1;
}

Socket connect_tcp(const std::string& host, std::uint16_t port, std::uint32_t timeout_ms, std::string& error) {
    std::vector<platform::SocketAddress> found;
    std::string words;
    if (!platform::resolve_tcp(host, port, found, words)) {
        error = "cannot resolve the host: " + words;
        return Socket{};
    }
    error = "no address to connect to";
    for (const platform::SocketAddress& address : found) {
        Socket s(platform::open_tcp_socket(address.family, words));
        if (!s.valid()) {
            error = "cannot make a socket: " + words;
            continue;
        }
        platform::ConnectStart start = platform::start_connect(s.fd(), address, words);
        if (start == platform::ConnectStart::Pending) {
            SocketWatch watch = watch_of(s.fd(), false, true);
            const SocketWaitResult result = platform::wait_for_sockets(&watch, 1, clamp_timeout(timeout_ms), words);
            if (result == SocketWaitResult::TimedOut) {
                error = "no connection within " + std::to_string(timeout_ms) + " ms";
                continue;
            }
            if (result == SocketWaitResult::Ready) words = platform::connect_outcome(s.fd());
            start = result == SocketWaitResult::Ready && words.empty() ? platform::ConnectStart::Connected
                                                                       : platform::ConnectStart::Failed;
        }
        if (start != platform::ConnectStart::Connected) {
            error = "cannot connect: " + words;
            continue;
        }
        platform::set_no_delay(s.fd());
        error.clear();
        return s;
    }
    return Socket{};
}

Socket listen_loopback(std::uint16_t port, std::string& error, int receive_buffer) {
    std::string words;
    Socket s(platform::open_tcp_socket(0, words));
    if (!s.valid()) {
        error = "cannot make a socket: " + words;
        return s;
    }
    // Past the system's limit where the process may, else up to it.
    if (receive_buffer > 0) platform::ask_receive_buffer(s.fd(), receive_buffer);
    if (!platform::listen_on_loopback(s.fd(), port, words)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + words;
        s.close();
    }
    return s;
}

std::uint16_t local_port(int fd) { return platform::socket_port(fd); }

Socket accept_client(int fd, std::uint32_t timeout_ms) {
    SocketWatch watch = watch_of(fd, true, false);
    std::string words;
    if (platform::wait_for_sockets(&watch, 1, clamp_timeout(timeout_ms), words) != SocketWaitResult::Ready)
        return Socket{};
    Socket client(platform::accept_socket(fd));
    if (client.valid()) platform::set_no_delay(client.fd());
    return client;
}

int AnswerWait::left_ms() const {
    const std::int64_t ms = (left_us_ + 999) / 1000;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

std::string AnswerWait::timeout_text() const {
    return got_some_ ? "no whole answer within " + std::to_string(timeout_ms_) + " ms" : no_answer_text(timeout_ms_);
}

bool exchange(int fd, const char* out, std::size_t out_size, char* in, std::size_t in_size, AnswerWait& wait,
              std::string& error) {
    std::size_t sent = 0;
    std::size_t received = 0;
    std::string words;
    while (sent < out_size || received < in_size) {
        SocketWatch watch = watch_of(fd, received < in_size, sent < out_size);
        const SocketWaitResult result = wait_within(watch, wait, words);
        if (result == SocketWaitResult::Interrupted) continue;
        if (result != SocketWaitResult::Ready) {
            error = wait_error(result, wait, words);
            return false;
        }
        if (watch.readable || watch.ended) {
            if (received < in_size) {
                std::size_t got = 0;
                const Transfer t = platform::receive_socket(fd, in + received, in_size - received, got, words);
                if (t == Transfer::Closed) {
                    error = "the server closed the connection";
                    return false;
                }
                if (t == Transfer::Failed) {
                    error = "the connection broke: " + words;
                    return false;
                }
                if (got > 0) {
                    received += got;
                    wait.got_some();
                }
            } else if (watch.ended) {
                error = "the server closed the connection";
                return false;
            }
        }
        if (watch.writable && sent < out_size) {
            std::size_t put = 0;
            if (platform::send_socket(fd, out + sent, out_size - sent, put, words) == Transfer::Failed) {
                error = "the connection broke: " + words;
                return false;
            }
            sent += put;
        }
    }
    return true;
}

bool exchange(int fd, const char* out, std::size_t out_size, char* in, std::size_t in_size, std::uint32_t timeout_ms,
              std::string& error) {
    AnswerWait wait(timeout_ms);
    return exchange(fd, out, out_size, in, in_size, wait, error);
}

bool exchange_some(int fd, const char* out, std::size_t out_size, std::size_t& sent, char* in, std::size_t in_capacity,
                   std::size_t& received, AnswerWait& wait, std::string& error) {
    sent = 0;
    received = 0;
    std::string words;
    for (;;) {
        SocketWatch watch = watch_of(fd, in_capacity > 0, out_size > 0);
        const SocketWaitResult result = wait_within(watch, wait, words);
        if (result == SocketWaitResult::Interrupted) continue;
        if (result != SocketWaitResult::Ready) {
            error = wait_error(result, wait, words);
            return false;
        }
        if (watch.readable || watch.ended) {
            if (in_capacity == 0) {
                error = "the server closed the connection";
                return false;
            }
            const Transfer t = platform::receive_socket(fd, in, in_capacity, received, words);
            if (t == Transfer::Closed) {
                error = "the server closed the connection";
                return false;
            }
            if (t == Transfer::Failed) {
                error = "the connection broke: " + words;
                return false;
            }
            if (received > 0) wait.got_some();
        }
        if (watch.writable && out_size > 0 &&
            platform::send_socket(fd, out, out_size, sent, words) == Transfer::Failed) {
            error = "the connection broke: " + words;
            return false;
        }
        return true;
    }
}

long receive_some(int fd, char* buffer, std::size_t capacity, AnswerWait& wait, std::string& error) {
    std::string words;
    for (;;) {
        SocketWatch watch = watch_of(fd, true, false);
        const SocketWaitResult result = wait_within(watch, wait, words);
        if (result == SocketWaitResult::Interrupted) continue;
        if (result != SocketWaitResult::Ready) {
            error = wait_error(result, wait, words);
            return -1;
        }
        std::size_t got = 0;
        const Transfer t = platform::receive_socket(fd, buffer, capacity, got, words);
        if (t == Transfer::Done) {
            if (got > 0) wait.got_some();
            return static_cast<long>(got);
        }
        if (t == Transfer::Closed) return 0;
        if (t == Transfer::WouldBlock) continue;
        error = "the connection broke: " + words;
        return -1;
    }
}

long receive_some(int fd, char* buffer, std::size_t capacity, std::uint32_t timeout_ms, std::string& error) {
    AnswerWait wait(timeout_ms);
    return receive_some(fd, buffer, capacity, wait, error);
}

std::string no_answer_text(std::uint32_t timeout_ms) {
    return "no answer within " + std::to_string(timeout_ms) + " ms";
}

PeerActivity peer_activity(int fd) {
    SocketWatch watch = watch_of(fd, true, false);
    std::string words;
    if (platform::wait_for_sockets(&watch, 1, 0, words) != SocketWaitResult::Ready) return PeerActivity::Nothing;
    char byte = 0;
    std::size_t got = 0;
    const Transfer t = platform::receive_socket(fd, &byte, 1, got, words, /*peek=*/true);
    if (t == Transfer::Done && got > 0) return PeerActivity::Data;
    if (t == Transfer::WouldBlock) return PeerActivity::Nothing;
    return PeerActivity::Closed;
}

}  // namespace tapsmith::network
