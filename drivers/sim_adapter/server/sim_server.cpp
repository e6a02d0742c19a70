// The protocol loops of the simulation server.
#include "sim_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "dap_protocol.hpp"
#include "socket_io.hpp"
#include "update_recorder.hpp"

namespace tapsmith::sim {

using network::exchange;
using network::receive_some;

namespace {

constexpr std::size_t receive_buffer_size = 65536;

std::vector<DeviceConfig> chain_of(const ServerOptions& options) {
    return options.devices.empty() ? default_chain() : options.devices;
}

// Reads the client's bytes through a buffer; every wait is bounded by the timeout.
class ByteReader {
public:
    ByteReader(int fd, std::uint32_t timeout_ms) : fd_(fd), timeout_ms_(timeout_ms), buffer_(receive_buffer_size) {}

    // Exactly `count` bytes; false at the end of the connection or on a fault (`problem()`
    // tells which: empty for a clean end before the first byte).
    bool read(char* to, std::size_t count) {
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
    const std::string& problem() const { return problem_; }

private:
    bool fill() {
        const long got = receive_some(fd_, buffer_.data(), buffer_.size(), timeout_ms_, problem_);
        if (got <= 0) return false;
        head_ = 0;
        tail_ = static_cast<std::size_t>(got);
        return true;
    }

    int fd_;
    std::uint32_t timeout_ms_;
    std::vector<char> buffer_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    std::string problem_;
};

bool send_all(int fd, const char* data, std::size_t size, std::uint32_t timeout_ms, std::string& problem) {
    return exchange(fd, data, size, nullptr, 0, timeout_ms, problem);
}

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

    explicit SocketDrain(int fd) : fd_(fd) {
        // Reserved once (the pages are taken only as they are written): a queue growing while the
        // client writes fast would have the thread copy it into fresh memory just when it must keep up.
        queue_.reserve(reserved);
        if (::pipe2(wake_.data(), O_CLOEXEC) != 0) {
            problem_ = std::string("cannot make a pipe: ") + std::strerror(errno);
            return;
        }
        try {
            thread_ = std::thread([this] { drain(); });
        } catch (const std::system_error& e) {
            problem_ = std::string("cannot start the reading thread: ") + e.what();
        }
    }
    ~SocketDrain() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (wake_[1] >= 0) {
            const char byte = 0;
            while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
            }
        }
        if (thread_.joinable()) thread_.join();
        for (const int end : wake_)
            if (end >= 0) ::close(end);
    }
    SocketDrain(const SocketDrain&) = delete;
    SocketDrain& operator=(const SocketDrain&) = delete;

    // What came since the last call, swapped into `batch`: Bytes. Otherwise, once everything read
    // has been taken: Closed (the client ended the connection), Failed (a socket fault), or Silent
    // (no byte within `timeout_ms`); `problem` says why for the last two.
    Taken take(std::vector<char>& batch, std::uint32_t timeout_ms, std::string& problem) {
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

private:
    // Bytes read and not yet taken beyond which the thread waits for the session.
    static constexpr std::size_t max_queued = std::size_t{256} << 20;
    // The most one read takes from the socket.
    static constexpr std::size_t read_size = std::size_t{256} << 10;

    void drain() {
        std::vector<char> chunk(read_size);
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || queue_.size() < max_queued; });
                if (stop_) return;
            }
            std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR) continue;
                end(std::string("poll failed: ") + std::strerror(errno));
                return;
            }
            if (watched[1].revents != 0) return;
            if (watched[0].revents == 0) continue;
            const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                end(std::string("the connection broke: ") + std::strerror(errno));
                return;
            }
            if (got == 0) {
                end({});
                return;
            }
            {
                const std::lock_guard lock(mutex_);
                queue_.insert(queue_.end(), chunk.data(), chunk.data() + got);
            }
            changed_.notify_all();
        }
    }

    // The reading ends: the client closed the connection (`why` empty) or the socket failed.
    void end(std::string why) {
        {
            const std::lock_guard lock(mutex_);
            if (why.empty()) closed_ = true;
            else problem_ = std::move(why);
        }
        changed_.notify_all();
    }

    int fd_;
    std::array<int, 2> wake_{-1, -1};  // a byte on the pipe ends the thread's wait on the socket
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> queue_;
    bool closed_ = false;
    bool stop_ = false;
    std::string problem_;  // also set when the thread could not be started
    std::thread thread_;
};

// The chain behind a remote-bitbang session: one command byte at a time.
class BitbangTarget {
public:
    enum class Step { Next, Quit, Unknown };

    BitbangTarget(const ServerOptions& options, std::FILE* record)
        : chain_(chain_of(options), options.faults), recorder_(record) {}

    // Plays `c`; the answer to a read ('R') is appended to `answers`.
    Step play(char c, std::vector<char>& answers) {
        if (c >= '0' && c <= '7') {
            const int pins = c - '0';
            const bool tck = (pins & 4) != 0;
            if (tck && !tck_) {
                const bool tms = (pins & 2) != 0;
                const bool tdi = (pins & 1) != 0;
                recorder_.clock(tms, tdi);
                chain_.clock(tms, tdi);
                ++cycles_;
            }
            tck_ = tck;
        } else if (c == 'R') {
            answers.push_back(chain_.tdo() ? '1' : '0');
        } else if (c >= 'r' && c <= 'u') {
            const bool trst = ((c - 'r') & 2) != 0;
            recorder_.set_trst(trst);
            chain_.set_trst(trst);
        } else if (c == 'Q') {
            return Step::Quit;
        } else if (c != 'B' && c != 'b' && c != '\n' && c != '\r' && c != ' ') {
            return Step::Unknown;
        }
        return Step::Next;
    }

    // The end of the session, as `ok` or not; the recording is flushed.
    SessionResult finish(bool ok, std::string why) {
        recorder_.finish();
        return {ok, std::move(why), cycles_};
    }

private:
    Chain chain_;
    UpdateRecorder recorder_;
    bool tck_ = false;
    std::uint64_t cycles_ = 0;
};

}  // namespace

SessionResult serve_remote_bitbang(int fd, const ServerOptions& options, std::FILE* record) {
    BitbangTarget target(options, record);
    SocketDrain drain(fd);
    std::vector<char> in;
    in.reserve(SocketDrain::reserved);
    std::vector<char> answers;
    answers.reserve(receive_buffer_size);
    for (;;) {
        std::string problem;
        const SocketDrain::Taken taken = drain.take(in, options.timeout_ms, problem);
        if (taken == SocketDrain::Taken::Closed) return target.finish(true, {});
        if (taken != SocketDrain::Taken::Bytes) return target.finish(false, problem);
        // The answers go back after each slice, as soon as they would have with the socket read a
        // buffer at a time.
        for (std::size_t start = 0; start < in.size(); start += receive_buffer_size) {
            const std::size_t end = std::min(in.size(), start + receive_buffer_size);
            BitbangTarget::Step step = BitbangTarget::Step::Next;
            std::size_t i = start;
            for (; i < end && step == BitbangTarget::Step::Next; ++i) step = target.play(in[i], answers);
            if (step == BitbangTarget::Step::Unknown)
                return target.finish(false, "unknown remote-bitbang command byte " +
                                                std::to_string(static_cast<unsigned char>(in[i - 1])));
            if (!answers.empty() && !send_all(fd, answers.data(), answers.size(), options.timeout_ms, problem))
                return target.finish(false, problem);
            answers.clear();
            if (step == BitbangTarget::Step::Quit) return target.finish(true, {});
        }
    }
}

SessionResult serve_xvc(int fd, const ServerOptions& options, std::FILE* record) {
    Chain chain(chain_of(options), options.faults);
    UpdateRecorder recorder(record);
    ByteReader reader(fd, options.timeout_ms);
    const std::size_t vector_bytes = options.xvc_vector_length / 2;
    std::vector<std::uint8_t> tms(vector_bytes);
    std::vector<std::uint8_t> tdi(vector_bytes);
    std::vector<std::uint8_t> tdo(vector_bytes);
    std::uint64_t cycles = 0;
    std::string problem;
    const auto finish = [&](bool ok, const std::string& why) {
        recorder.finish();
        return SessionResult{ok, why, cycles};
    };
    const auto read_number = [&](std::uint32_t& value) {
        std::array<unsigned char, 4> b{};
        if (!reader.read(reinterpret_cast<char*>(b.data()), b.size())) return false;
        value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    };
    for (;;) {
        // A command is its name and a colon.
        std::array<char, 8> name{};
        std::size_t length = 0;
        for (;;) {
            char c = 0;
            if (!reader.read(&c, 1)) {
                if (length == 0 && reader.problem().empty()) return finish(true, {});
                return finish(false, reader.problem().empty() ? "the client closed the connection inside a message"
                                                              : reader.problem());
            }
            if (c == ':') break;
            if (length == name.size()) return finish(false, "unknown XVC command");
            name[length++] = c;
        }
        const std::string_view command(name.data(), length);
        if (command == "getinfo") {
            const std::string info = "xvcServer_v1.0:" + std::to_string(options.xvc_vector_length) + "\n";
            if (!send_all(fd, info.data(), info.size(), options.timeout_ms, problem)) return finish(false, problem);
        } else if (command == "settck") {
            std::uint32_t period = 0;
            if (!read_number(period)) return finish(false, reader.problem());
            std::array<char, 4> answer{};
            for (int i = 0; i < 4; ++i) answer[static_cast<std::size_t>(i)] = static_cast<char>(period >> (8 * i) & 0xff);
            if (!send_all(fd, answer.data(), answer.size(), options.timeout_ms, problem)) return finish(false, problem);
        } else if (command == "shift") {
            std::uint32_t bits = 0;
            if (!read_number(bits)) return finish(false, reader.problem());
            const std::size_t bytes = (std::size_t{bits} + 7) / 8;
            if (2 * bytes > options.xvc_vector_length)
                return finish(false, "a shift of " + std::to_string(bits) + " bits is longer than the vector length " +
                                         std::to_string(options.xvc_vector_length));
            if (!reader.read(reinterpret_cast<char*>(tms.data()), bytes) ||
                !reader.read(reinterpret_cast<char*>(tdi.data()), bytes))
                return finish(false, reader.problem());
            std::fill(tdo.begin(), tdo.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
            for (std::uint32_t i = 0; i < bits; ++i) {
                const bool m = (tms[i / 8] >> (i % 8) & 1) != 0;
                const bool d = (tdi[i / 8] >> (i % 8) & 1) != 0;
                if (chain.tdo()) tdo[i / 8] = static_cast<std::uint8_t>(tdo[i / 8] | 1u << (i % 8));
                recorder.clock(m, d);
                chain.clock(m, d);
            }
            cycles += bits;
            if (!send_all(fd, reinterpret_cast<const char*>(tdo.data()), bytes, options.timeout_ms, problem))
                return finish(false, problem);
        } else {
            return finish(false, "unknown XVC command \"" + std::string(command) + "\"");
        }
    }
}

SessionResult serve_cmsis_dap(int fd, const ServerOptions& options, std::FILE* record) {
    DapProcessor processor(options.devices, options.faults, record, options.dap);
    ByteReader reader(fd, options.timeout_ms);
    std::vector<std::uint8_t> request(65535);
    std::vector<std::uint8_t> answer;
    answer.reserve(65535);
    std::vector<char> out(cmsis_dap::tcp_header_size + 65535);
    std::string problem;
    const auto finish = [&](bool ok, const std::string& why) {
        processor.finish();
        return SessionResult{ok, why, processor.counters().cycles};
    };
    for (;;) {
        std::array<std::uint8_t, cmsis_dap::tcp_header_size> header{};
        if (!reader.read(reinterpret_cast<char*>(header.data()), 1)) {
            if (reader.problem().empty()) return finish(true, {});
            return finish(false, reader.problem());
        }
        if (!reader.read(reinterpret_cast<char*>(header.data()) + 1, header.size() - 1))
            return finish(false, reader.problem());
        if (cmsis_dap::tcp_header_signature(header.data()) != cmsis_dap::tcp_signature ||
            header[6] != cmsis_dap::tcp_request)
            return finish(false, "a packet whose header is no CMSIS-DAP request");
        const std::size_t length = cmsis_dap::tcp_header_length(header.data());
        if (!reader.read(reinterpret_cast<char*>(request.data()), length)) return finish(false, reader.problem());
        if (!processor.execute(request.data(), length, answer)) return finish(false, processor.problem());
        cmsis_dap::put_tcp_header(reinterpret_cast<std::uint8_t*>(out.data()), static_cast<std::uint16_t>(answer.size()),
                                  cmsis_dap::tcp_response);
        std::memcpy(out.data() + cmsis_dap::tcp_header_size, answer.data(), answer.size());
        if (!send_all(fd, out.data(), cmsis_dap::tcp_header_size + answer.size(), options.timeout_ms, problem))
            return finish(false, problem);
    }
}

}  // namespace tapsmith::sim
