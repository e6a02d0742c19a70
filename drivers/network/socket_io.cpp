// TCP with bounded waits: every blocking step is a poll with a timeout on a non-blocking socket.
#include "socket_io.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tapsmith::network {

namespace {

int clamp_timeout(std::uint32_t timeout_ms) {
    return timeout_ms > 0x7fffffffu ? 0x7fffffff : static_cast<int>(timeout_ms);
}

// One poll within what is left of `wait`, which loses what the poll lasted.
int poll_within(pollfd& p, AnswerWait& wait) {
    const auto start = std::chrono::steady_clock::now();
    const int ready = ::poll(&p, 1, wait.left_ms());
    const int saved = errno;
    wait.spend(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    errno = saved;
    return ready;
}

std::string poll_error(int ready, const AnswerWait& wait) {
    return ready == 0 ? wait.timeout_text() : std::string("poll failed: ") + std::strerror(errno);
}

void make_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void set_no_delay(int fd) {
    // Small writes must leave at once: a remote TAP answers each one before the next comes.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Socket connect_tcp(const std::string& host, std::uint16_t port, std::uint32_t timeout_ms, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = std::string("cannot resolve the host: ") + ::gai_strerror(rc);
        return Socket{};
    }
    error = "no address to connect to";
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (!s.valid()) {
            error = std::string("cannot make a socket: ") + std::strerror(errno);
            continue;
        }
        make_non_blocking(s.fd());
        int rc = ::connect(s.fd(), a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{s.fd(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, clamp_timeout(timeout_ms));
            if (ready == 0) {
                error = "no connection within " + std::to_string(timeout_ms) + " ms";
                continue;
            }
            int so_error = 0;
            socklen_t length = sizeof so_error;
            ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &so_error, &length);
            rc = ready > 0 && so_error == 0 ? 0 : -1;
            errno = so_error != 0 ? so_error : errno;
        }
        if (rc != 0) {
            error = std::string("cannot connect: ") + std::strerror(errno);
            continue;
        }
        set_no_delay(s.fd());
        ::freeaddrinfo(found);
        error.clear();
        return s;
    }
    ::freeaddrinfo(found);
    return Socket{};
}

Socket listen_loopback(std::uint16_t port, std::string& error, int receive_buffer) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return s;
    }
    const int one = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Past the system's limit where the process may (SO_RCVBUFFORCE), else up to it.
    if (receive_buffer > 0 &&
        ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &receive_buffer, sizeof receive_buffer) != 0)
        ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s.fd(), 1) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        s.close();
    }
    return s;
}

std::uint16_t local_port(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

Socket accept_client(int fd, std::uint32_t timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, clamp_timeout(timeout_ms)) <= 0) return Socket{};
    Socket client(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (client.valid()) set_no_delay(client.fd());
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
    while (sent < out_size || received < in_size) {
        pollfd p{fd, static_cast<short>((sent < out_size ? POLLOUT : 0) | (received < in_size ? POLLIN : 0)), 0};
        const int ready = poll_within(p, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            error = poll_error(ready, wait);
            return false;
        }
        if ((p.revents & POLLIN) != 0 || (p.revents & (POLLHUP | POLLERR)) != 0) {
            if (received < in_size) {
                const ssize_t got = ::recv(fd, in + received, in_size - received, 0);
                if (got == 0) {
                    error = "the server closed the connection";
                    return false;
                }
                if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    error = std::string("the connection broke: ") + std::strerror(errno);
                    return false;
                }
                if (got > 0) {
                    received += static_cast<std::size_t>(got);
                    wait.got_some();
                }
            } else if ((p.revents & (POLLHUP | POLLERR)) != 0) {
                error = "the server closed the connection";
                return false;
            }
        }
        if ((p.revents & POLLOUT) != 0 && sent < out_size) {
            const ssize_t put = ::send(fd, out + sent, out_size - sent, MSG_NOSIGNAL);
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                error = std::string("the connection broke: ") + std::strerror(errno);
                return false;
            }
            if (put > 0) sent += static_cast<std::size_t>(put);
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
    for (;;) {
        pollfd p{fd, static_cast<short>((out_size > 0 ? POLLOUT : 0) | (in_capacity > 0 ? POLLIN : 0)), 0};
        const int ready = poll_within(p, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            error = poll_error(ready, wait);
            return false;
        }
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (in_capacity == 0) {
                error = "the server closed the connection";
                return false;
            }
            const ssize_t got = ::recv(fd, in, in_capacity, 0);
            if (got == 0) {
                error = "the server closed the connection";
                return false;
            }
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                error = std::string("the connection broke: ") + std::strerror(errno);
                return false;
            }
            if (got > 0) {
                received = static_cast<std::size_t>(got);
                wait.got_some();
            }
        }
        if ((p.revents & POLLOUT) != 0 && out_size > 0) {
            const ssize_t put = ::send(fd, out, out_size, MSG_NOSIGNAL);
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                error = std::string("the connection broke: ") + std::strerror(errno);
                return false;
            }
            if (put > 0) sent = static_cast<std::size_t>(put);
        }
        return true;
    }
}

long receive_some(int fd, char* buffer, std::size_t capacity, AnswerWait& wait, std::string& error) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll_within(p, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            error = poll_error(ready, wait);
            return -1;
        }
        const ssize_t got = ::recv(fd, buffer, capacity, 0);
        if (got > 0) wait.got_some();
        if (got >= 0) return static_cast<long>(got);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        error = std::string("the connection broke: ") + std::strerror(errno);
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
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return PeerActivity::Nothing;
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return PeerActivity::Data;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return PeerActivity::Nothing;
    return PeerActivity::Closed;
}

}  // namespace tapsmith::network
