// The server's side of a client's socket: the buffered reader, whole sends and the draining thread.
#include "server_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "socket_io.hpp"

namespace tapsmith::sim {

using network::exchange;
using network::receive_some;

ByteReader::ByteReader(int fd, std::uint32_t timeout_ms)
    : fd_(fd), timeout_ms_(timeout_ms), buffer_(receive_buffer_size) {}

bool ByteReader::read(char* to, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (head_ == tail_ && !fill()) {
            if (done > 0 && problem_.empty()) problem_ = "the client closed the connection inside a message";
            return false;
        }
        const std::size_t n = std::min(count - done, tail_ - head_);
        std::memcpy(to + done, buffer_.data() + head_, n);
        head_ += n;
        done += n;
    }
    return true;
}

bool ByteReader::fill() {
    const long got = receive_some(fd_, buffer_.data(), buffer_.size(), timeout_ms_, problem_);
    if (got <= 0) return false;
    head_ = 0;
    tail_ = static_cast<std::size_t>(got);
    return true;
}

bool send_all(int fd, const char* data, std::size_t size, std::uint32_t timeout_ms, std::string& problem) {
    return exchange(fd, data, size, nullptr, 0, timeout_ms, problem);
}

SocketDrain::SocketDrain(int fd) : fd_(fd) {
    // Reserved once (the pages are taken only as they are written): a queue growing while the
    // client writes fast would have the thread copy it into fresh memory just when it must keep up.
    queue_.reserve(reserved);
    std::string words;
    waker_ = std::make_unique<platform::SocketWaker>(words);
    if (!waker_->valid()) {
        problem_ = "cannot make a pipe: " + words;
        return;
    }
    try {
        thread_ = std::thread([this] { drain(); });
    } catch (const std::system_error& e) {
        problem_ = std::string("cannot start the reading thread: ") + e.what();
    }
}

SocketDrain::~SocketDrain() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (waker_ != nullptr) waker_->wake();
    if (thread_.joinable()) thread_.join();
}

SocketDrain::Taken SocketDrain::take(std::vector<char>& batch, std::uint32_t timeout_ms, std::string& problem) {
    batch.clear();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [this] { return !queue_.empty() || closed_ || !problem_.empty(); });
    if (!queue_.empty()) {
        batch.swap(queue_);
        lock.unlock();
        changed_.notify_all();
        return Taken::Bytes;
    }
    if (!problem_.empty()) {
        problem = problem_;
        return Taken::Failed;
    }
    if (closed_) return Taken::Closed;
    problem = network::no_answer_text(timeout_ms);
    return Taken::Silent;
}

void SocketDrain::drain() {
    std::vector<char> chunk(read_size);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || queue_.size() < max_queued; });
            if (stop_) return;
        }
        std::array<platform::SocketWatch, 2> watched{};
        watched[0].socket = fd_;
        watched[1].socket = waker_->watched();
        watched[0].want_read = watched[1].want_read = true;
        std::string words;
        const platform::SocketWaitResult waited = platform::wait_for_sockets(watched.data(), watched.size(), -1, words);
        if (waited == platform::SocketWaitResult::Interrupted) continue;
        if (waited != platform::SocketWaitResult::Ready) {
            end("poll failed: " + words);
            return;
        }
        if (watched[1].readable || watched[1].ended) return;
        if (!watched[0].readable && !watched[0].ended) continue;
        std::size_t got = 0;
        const platform::Transfer t = platform::receive_socket(fd_, chunk.data(), chunk.size(), got, words);
        if (t == platform::Transfer::WouldBlock) continue;
        if (t == platform::Transfer::Failed) {
            end("the connection broke: " + words);
            return;
        }
        if (t == platform::Transfer::Closed) {
            end({});
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            queue_.insert(queue_.end(), chunk.data(), chunk.data() + static_cast<std::ptrdiff_t>(got));
        }
        changed_.notify_all();
    }
}

void SocketDrain::end(std::string why) {
    {
        const std::lock_guard lock(mutex_);
        if (why.empty()) closed_ = true;
        else problem_ = std::move(why);
    }
    changed_.notify_all();
}

}  // namespace tapsmith::sim
