// Sockets on Windows: Winsock 2, WSAPoll, and a UDP socket that sends to itself for the waker.
#include "platform/sockets.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstring>

#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

namespace {

// Winsock is started once for the process, on its first socket, and left to end with it.
bool sockets_started(std::string& words) {
    static const int started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) words = windows_error_text(static_cast<unsigned long>(started));
    return started == 0;
}

SOCKET handle(int socket) { return static_cast<SOCKET>(static_cast<unsigned int>(socket)); }

int number(SOCKET socket) { return socket == INVALID_SOCKET ? no_socket : static_cast<int>(socket); }

std::string last_words() { return windows_error_text(static_cast<unsigned long>(::WSAGetLastError())); }

bool would_block() {
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

// Non-blocking and not inherited by child processes.
bool prepare(SOCKET s) {
    u_long on = 1;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

}  // namespace

bool resolve_tcp(const std::string& host, std::uint16_t port, std::vector<SocketAddress>& found, std::string& words) {
    found.clear();
    if (!sockets_started(words)) return false;
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    ADDRINFOW* list = nullptr;
    const std::wstring service = std::to_wstring(port);
    if (const int rc = ::GetAddrInfoW(to_utf16(host).c_str(), service.c_str(), &hints, &list); rc != 0) {
        words = windows_error_text(static_cast<unsigned long>(rc));
        return false;
    }
    for (const ADDRINFOW* a = list; a != nullptr; a = a->ai_next) {
        SocketAddress address;
        if (a->ai_addrlen > address.bytes.size()) continue;
        std::memcpy(address.bytes.data(), a->ai_addr, a->ai_addrlen);
        address.length = static_cast<int>(a->ai_addrlen);
        address.family = a->ai_family;
        found.push_back(address);
    }
    ::FreeAddrInfoW(list);
    return true;
}

int open_tcp_socket(int family, std::string& words) {
    if (!sockets_started(words)) return no_socket;
    const SOCKET s = ::WSASocketW(family == 0 ? AF_INET : family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        words = last_words();
        return no_socket;
    }
    if (!prepare(s)) {
        words = last_words();
        ::closesocket(s);
        return no_socket;
    }
    return number(s);
}

void close_socket(int socket) {
    if (socket != no_socket) ::closesocket(handle(socket));
}

void shutdown_socket(int socket) { ::shutdown(handle(socket), SD_BOTH); }

ConnectStart start_connect(int socket, const SocketAddress& address, std::string& words) {
    if (::connect(handle(socket), reinterpret_cast<const sockaddr*>(address.bytes.data()), address.length) == 0)
        return ConnectStart::Connected;
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return ConnectStart::Pending;
    words = last_words();
    return ConnectStart::Failed;
}

std::string connect_outcome(int socket) {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(handle(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return last_words();
    return error == 0 ? std::string() : windows_error_text(static_cast<unsigned long>(error));
}

void set_no_delay(int socket) {
    const BOOL one = TRUE;
    ::setsockopt(handle(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void ask_receive_buffer(int socket, int bytes) {
    ::setsockopt(handle(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

bool listen_on_loopback(int socket, std::uint16_t port, std::string& words) {
    // The port is this socket's alone (Windows's SO_REUSEADDR would let another take it over).
    const BOOL one = TRUE;
    ::setsockopt(handle(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(handle(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(handle(socket), 1) != 0) {
        words = last_words();
        return false;
    }
    return true;
}

std::uint16_t socket_port(int socket) {
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getsockname(handle(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

int accept_socket(int socket) {
    const SOCKET client = ::accept(handle(socket), nullptr, nullptr);
    if (client == INVALID_SOCKET) return no_socket;
    if (!prepare(client)) {
        ::closesocket(client);
        return no_socket;
    }
    return number(client);
}

SocketWaitResult wait_for_sockets(SocketWatch* watched, std::size_t count, int timeout_ms, std::string& words) {
    constexpr std::size_t most = 8;
    WSAPOLLFD polled[most];
    if (count > most) {
        words = "too many sockets in one wait";
        return SocketWaitResult::Failed;
    }
    for (std::size_t i = 0; i < count; ++i) {
        polled[i].fd = handle(watched[i].socket);
        polled[i].events =
            static_cast<SHORT>((watched[i].want_read ? POLLRDNORM : 0) | (watched[i].want_write ? POLLWRNORM : 0));
        polled[i].revents = 0;
    }
    const int ready = ::WSAPoll(polled, static_cast<ULONG>(count), timeout_ms);
    if (ready == SOCKET_ERROR) {
        words = last_words();
        return SocketWaitResult::Failed;
    }
    for (std::size_t i = 0; i < count; ++i) {
        watched[i].readable = (polled[i].revents & POLLRDNORM) != 0;
        watched[i].writable = (polled[i].revents & POLLWRNORM) != 0;
        watched[i].ended = (polled[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return ready == 0 ? SocketWaitResult::TimedOut : SocketWaitResult::Ready;
}

Transfer send_socket(int socket, const char* data, std::size_t size, std::size_t& done, std::string& words) {
    done = 0;
    const int piece = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    const int put = ::send(handle(socket), data, piece, 0);
    if (put >= 0) {
        done = static_cast<std::size_t>(put);
        return Transfer::Done;
    }
    if (would_block()) return Transfer::WouldBlock;
    words = last_words();
    return Transfer::Failed;
}

Transfer receive_socket(int socket, char* into, std::size_t capacity, std::size_t& done, std::string& words,
                        bool peek) {
    done = 0;
    const int piece = capacity > 0x40000000u ? 0x40000000 : static_cast<int>(capacity);
    const int got = ::recv(handle(socket), into, piece, peek ? MSG_PEEK : 0);
    if (got > 0) {
        done = static_cast<std::size_t>(got);
        return Transfer::Done;
    }
    if (got == 0) return Transfer::Closed;
    if (would_block()) return Transfer::WouldBlock;
    words = last_words();
    return Transfer::Failed;
}

SocketWaker::SocketWaker(std::string& words) {
    if (!sockets_started(words)) return;
    // A UDP socket bound to a free loopback port and connected to itself: a datagram sent to it
    // makes it readable.
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        words = last_words();
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !prepare(s)) {
        words = last_words();
        ::closesocket(s);
        return;
    }
    watched_ = number(s);
    woken_ = watched_;
}

SocketWaker::~SocketWaker() {
    if (watched_ != no_socket) ::closesocket(handle(watched_));
}

void SocketWaker::wake() {
    if (woken_ == no_socket) return;
    const char byte = 0;
    ::send(handle(woken_), &byte, 1, 0);
}

}  // namespace tapsmith::platform
