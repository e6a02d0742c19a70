// Sockets: the system's TCP calls one by one, without blocking, for the socket layer of the
// network links (drivers/network) and the simulation server. A socket is an int: a POSIX
// descriptor, or a Winsock SOCKET (whose value fits in 32 bits). Failures come with the
// system's words for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tapsmith::platform {

inline constexpr int no_socket = -1;

// An address to connect to, as the resolver gave it.
struct SocketAddress {
    std::array<std::uint8_t, 128> bytes{};
    int length = 0;
    int family = 0;
};

// The TCP addresses of `host` (a name or a numeric address) at `port`; false with the
// resolver's `words` when there are none.
bool resolve_tcp(const std::string& host, std::uint16_t port, std::vector<SocketAddress>& found, std::string& words);

// A TCP socket of `family` (that of a SocketAddress; 0 for IPv4), non-blocking and not inherited
// by child processes; no_socket with `words` on a failure.
int open_tcp_socket(int family, std::string& words);
void close_socket(int socket);
// Ends both directions of the connection at once (the peer sees it closed); the socket stays open.
void shutdown_socket(int socket);

enum class ConnectStart { Connected, Pending, Failed };
ConnectStart start_connect(int socket, const SocketAddress& address, std::string& words);
// Once a pending connection's socket is writable: empty when it connected, else why not.
std::string connect_outcome(int socket);

// Small writes leave at once (TCP_NODELAY).
void set_no_delay(int socket);
// Asks for `bytes` of receive buffer on the connections the listening `socket` accepts, past
// the system's limit where the process may.
void ask_receive_buffer(int socket, int bytes);
// Binds to 127.0.0.1 at `port` (0: a free one) and listens; false with `words` on a failure.
bool listen_on_loopback(int socket, std::uint16_t port, std::string& words);
// The local port of `socket`; 0 when it cannot be told.
std::uint16_t socket_port(int socket);
// A connection waiting on the listening `socket`, non-blocking and not inherited; no_socket
// when there is none.
int accept_socket(int socket);

// One socket of a wait: what is waited for, then what came.
struct SocketWatch {
    int socket = no_socket;
    bool want_read = false;
    bool want_write = false;
    bool readable = false;  // bytes (or a connection) to take
    bool writable = false;
    bool ended = false;  // hung up, or in error: a read tells which
};

enum class SocketWaitResult { Ready, TimedOut, Interrupted, Failed };
// Waits until one of the `count` sockets of `watched` is ready, or `timeout_ms` passed (-1: no
// bound). Interrupted: a signal came first (POSIX).
SocketWaitResult wait_for_sockets(SocketWatch* watched, std::size_t count, int timeout_ms, std::string& words);

enum class Transfer { Done, WouldBlock, Closed, Failed };
// Sends what the socket takes now of `size` bytes: `done` the count. Never raises SIGPIPE.
Transfer send_socket(int socket, const char* data, std::size_t size, std::size_t& done, std::string& words);
// Receives what is there, at most `capacity` bytes: `done` the count; Closed when the peer has
// closed the connection. `peek` leaves the bytes to be received again.
Transfer receive_socket(int socket, char* into, std::size_t capacity, std::size_t& done, std::string& words,
                        bool peek = false);

// A socket that a wait sees readable once wake() was called, from any thread: it ends a wait
// of another thread that watches it beside others.
class SocketWaker {
public:
    explicit SocketWaker(std::string& words);
    ~SocketWaker();
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;

    bool valid() const { return watched_ != no_socket; }
    // The socket (POSIX: the pipe's end) to watch for reading.
    int watched() const { return watched_; }
    void wake();

private:
    int watched_ = no_socket;
    int woken_ = no_socket;
};

}  // namespace tapsmith::platform
