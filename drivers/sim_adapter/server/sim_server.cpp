// The protocol loops of the simulation server.
#include "sim_server.hpp"

#include <algorithm>
#include <array>
#include <cstring>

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

SessionResult failed(const std::string& why, std::uint64_t cycles) { return {false, why, cycles}; }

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

}  // namespace

SessionResult serve_remote_bitbang(int fd, const ServerOptions& options, std::FILE* record) {
    Chain chain(chain_of(options), options.faults);
    UpdateRecorder recorder(record);
    std::vector<char> in(receive_buffer_size);
    std::vector<char> answers;
    answers.reserve(receive_buffer_size);
    bool tck = false;
    std::uint64_t cycles = 0;
    for (;;) {
        std::string problem;
        const long got = receive_some(fd, in.data(), in.size(), options.timeout_ms, problem);
        if (got == 0) break;
        if (got < 0) {
            recorder.finish();
            return failed(problem, cycles);
        }
        bool quit = false;
        for (long i = 0; i < got && !quit; ++i) {
            const char c = in[static_cast<std::size_t>(i)];
            if (c >= '0' && c <= '7') {
                const int pins = c - '0';
                const bool new_tck = (pins & 4) != 0;
                if (new_tck && !tck) {
                    const bool tms = (pins & 2) != 0;
                    const bool tdi = (pins & 1) != 0;
                    recorder.clock(tms, tdi);
                    chain.clock(tms, tdi);
                    ++cycles;
                }
                tck = new_tck;
            } else if (c == 'R') {
                answers.push_back(chain.tdo() ? '1' : '0');
            } else if (c >= 'r' && c <= 'u') {
                const bool trst = ((c - 'r') & 2) != 0;
                recorder.set_trst(trst);
                chain.set_trst(trst);
            } else if (c == 'Q') {
                quit = true;
            } else if (c != 'B' && c != 'b' && c != '\n' && c != '\r' && c != ' ') {
                recorder.finish();
                return failed("unknown remote-bitbang command byte " + std::to_string(static_cast<unsigned char>(c)),
                              cycles);
            }
        }
        if (!answers.empty() && !send_all(fd, answers.data(), answers.size(), options.timeout_ms, problem)) {
            recorder.finish();
            return failed(problem, cycles);
        }
        answers.clear();
        if (quit) break;
    }
    recorder.finish();
    return {true, {}, cycles};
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

}  // namespace tapsmith::sim
