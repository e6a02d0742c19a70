// The server's side of a client's socket, shared by its protocols: a message's bytes read
// through a buffer, an answer sent whole, and the reading thread of a remote-bitbang session.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.hpp"

namespace tapsmith::sim {

// The most a ByteReader takes from the socket at once, and the slice of a remote-bitbang batch
// played before its answers go back.
inline constexpr std::size_t receive_buffer_size = 65536;

// Reads the client's bytes through a buffer; every wait is bounded by the timeout.
class ByteReader {
public:
    ByteReader(int fd, std::uint32_t timeout_ms);

    // Exactly `count` bytes; false at the end of the connection or on a fault (`problem()`
    // tells which: empty for a clean end before the first byte).
    bool read(char* to, std::size_t count);
    const std::string& problem() const { return problem_; }

private:
    bool fill();

    int fd_;
    std::uint32_t timeout_ms_;
    std::vector<char> buffer_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    std::string problem_;
};

// Sends the `size` bytes at `data`, each wait bounded by `timeout_ms`; false with `problem` set
// when the socket fails or stays full.
bool send_all(int fd, const char* data, std::size_t size, std::uint32_t timeout_ms, std::string& problem);

// Reads a remote-bitbang client's socket on a thread of its own into memory as fast as the bytes
// come, while the session plays what came before. OpenOCD writes to its socket without blocking and
// gives up when the socket is full, so the socket must empty whatever the chain costs to play and
// however the machine is loaded. The queue is bounded only far above what any client runs ahead
// between two reads ('R'); past the bound the thread stops reading until the session catches up,
// which a blocking client never notices.
class SocketDrain {
public:
    enum class Taken { Bytes, Closed, Failed, Silent };

    // The size the session's own batch is reserved at, as the queue is.
    static constexpr std::size_t reserved = std::size_t{16} << 20;

    explicit SocketDrain(int fd);
    ~SocketDrain();
    SocketDrain(const SocketDrain&) = delete;
    SocketDrain& operator=(const SocketDrain&) = delete;

    // What came since the last call, swapped into `batch`: Bytes. Otherwise, once everything read
    // has been taken: Closed (the client ended the connection), Failed (a socket fault), or Silent
    // (no byte within `timeout_ms`); `problem` says why for the last two.
    Taken take(std::vector<char>& batch, std::uint32_t timeout_ms, std::string& problem);

private:
    // Bytes read and not yet taken beyond which the thread waits for the session.
    static constexpr std::size_t max_queued = std::size_t{256} << 20;
    // The most one read takes from the socket.
    static constexpr std::size_t read_size = std::size_t{256} << 10;

    void drain();
    // The reading ends: the client closed the connection (`why` empty) or the socket failed.
    void end(std::string why);

    int fd_;
    std::unique_ptr<platform::SocketWaker> waker_;  // woken, it ends the thread's wait on the socket
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> queue_;
    bool closed_ = false;
    bool stop_ = false;
    std::string problem_;  // also set when the thread could not be started
    std::thread thread_;
};

}  // namespace tapsmith::sim
