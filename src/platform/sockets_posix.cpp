// Sockets on POSIX: the BSD calls, poll(2), and a pipe for the waker.
#include "platform/sockets.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tapsmith::platform {

namespace {

std::string words_of_errno() { return std::strerror(errno); }

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

bool resolve_tcp(const std::string& host, std::uint16_t port, std::vector<SocketAddress>& found, std::string& words) {
    found.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
        words = ::gai_strerror(rc);
        return false;
    }
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        SocketAddress address;
        if (a->ai_addrlen > address.bytes.size()) continue;
        std::memcpy(address.bytes.data(), a->ai_addr, a->ai_addrlen);
        address.length = static_cast<int>(a->ai_addrlen);
        address.family = a->ai_family;
        found.push_back(address);
    }
    ::freeaddrinfo(list);
    return true;
}

int open_tcp_socket(int family, std::string& words) {
    const int s = ::socket(family == 0 ? AF_INET : family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) words = words_of_errno();
    return s;
}

void close_socket(int socket) {
    if (socket >= 0) ::close(socket);
}

void shutdown_socket(int socket) { ::shutdown(socket, SHUT_RDWR); }

ConnectStart start_connect(int socket, const SocketAddress& address, std::string& words) {
    if (::connect(socket, reinterpret_cast<const sockaddr*>(address.bytes.data()),
                  static_cast<socklen_t>(address.length)) == 0)
        return ConnectStart::Connected;
    if (errno == EINPROGRESS) return ConnectStart::Pending;
    words = words_of_errno();
    return ConnectStart::Failed;
}

std::string connect_outcome(int socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return words_of_errno();
    return error == 0 ? std::string() : std::strerror(error);
}

void set_no_delay(int socket) {
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void ask_receive_buffer(int socket, int bytes) {
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool listen_on_loopback(int socket, std::uint16_t port, std::string& words) {
    const int one = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 1) != 0) {
        words = words_of_errno();
        return false;
    }
    return true;
}

std::uint16_t socket_port(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

int accept_socket(int socket) { return ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }

SocketWaitResult wait_for_sockets(SocketWatch* watched, std::size_t count, int timeout_ms, std::string& words) {
    constexpr std::size_t most = 8;
    pollfd polled[most];
    if (count > most) {
        words = "too many sockets in one wait";
        return SocketWaitResult::Failed;
    }
    for (std::size_t i = 0; i < count; ++i)
        polled[i] = {watched[i].socket,
                     static_cast<short>((watched[i].want_read ? POLLIN : 0) | (watched[i].want_write ? POLLOUT : 0)),
                     0};
    const int ready = ::poll(polled, count, timeout_ms);
    if (ready < 0) {
        if (errno == EINTR) return SocketWaitResult::Interrupted;
        words = words_of_errno();
        return SocketWaitResult::Failed;
    }
    for (std::size_t i = 0; i < count; ++i) {
        watched[i].readable = (polled[i].revents & POLLIN) != 0;
        watched[i].writable = (polled[i].revents & POLLOUT) != 0;
        watched[i].ended = (polled[i].revents & (POLLHUP | POLLERR)) != 0;
    }
    return ready == 0 ? SocketWaitResult::TimedOut : SocketWaitResult::Ready;
}

Transfer send_socket(int socket, const char* data, std::size_t size, std::size_t& done, std::string& words) {
    done = 0;
    const ssize_t put = ::send(socket, data, size, MSG_NOSIGNAL);
    if (put >= 0) {
        done = static_cast<std::size_t>(put);
        return Transfer::Done;
    }
    if (would_block()) return Transfer::WouldBlock;
    words = words_of_errno();
    return Transfer::Failed;
}

Transfer receive_socket(int socket, char* into, std::size_t capacity, std::size_t& done, std::string& words,
                        bool peek) {
    done = 0;
    const ssize_t got = ::recv(socket, into, capacity, peek ? MSG_PEEK | MSG_DONTWAIT : 0);
    if (got > 0) {
        done = static_cast<std::size_t>(got);
        return Transfer::Done;
    }
    if (got == 0) return Transfer::Closed;
    if (would_block()) return Transfer::WouldBlock;
    words = words_of_errno();
    return Transfer::Failed;
}

SocketWaker::SocketWaker(std::string& words) {
    int ends[2] = {no_socket, no_socket};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        words = words_of_errno();
        return;
    }
    watched_ = ends[0];
    woken_ = ends[1];
}

SocketWaker::~SocketWaker() {
    if (watched_ >= 0) ::close(watched_);
    if (woken_ >= 0) ::close(woken_);
}

void SocketWaker::wake() {
    if (woken_ < 0) return;
    const char byte = 0;
    while (::write(woken_, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace tapsmith::platform
