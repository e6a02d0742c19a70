// XVC 1.0: the client link, shift messages of TMS and TDI vectors answered by TDO vectors.
#include "xvc_link.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "capture.hpp"
#include "jtag_io/bit_vector.hpp"
#include "remote_links.hpp"

namespace tapsmith::network {

using jtag_vocabulary::copy_bits;
using jtag_vocabulary::put_bit;

namespace {

// Sets `count` bits from bit `at` of `target` (cleared before) to one.
void set_bits(std::uint8_t* target, std::uint32_t at, std::uint32_t count) {
    while (count > 0 && at % 8 != 0) put_bit(target, at++, true), --count;
    std::memset(target + at / 8, 0xff, count / 8);
    at += count / 8 * 8;
    for (std::uint32_t i = 0; i < count % 8; ++i) put_bit(target, at + i, true);
}

// One source of a vector's bits: a bit vector from a bit on, or one level for every bit.
struct BitSource {
    const std::uint8_t* bits;
    std::uint32_t from;
    bool level;
};

// XVC 1.0: "getinfo:" (the server names its version and its vector length, up to a newline),
// "settck:" with the TCK period in ns (answered by a period, which servers echo whatever they
// made of it), "shift:" with the bit count and the TMS and TDI vectors, answered by the TDO
// vector. Numbers are 32-bit little-endian; bit 0 of byte 0 is the first cycle. Cycles are
// gathered into one shift message until it is full or flushed, so that the pieces of a long
// scan fill whole vectors. A full message goes out without waiting for its answer: up to
// max_in_flight messages are on their way, their answers read in order as they come (also
// while the next message is sent, so that neither side's buffers fill up and stall the other)
// and dropped unless bits were captured from them, which are copied out in runs. Only flush()
// waits, for the answer of its own message, the last.
class XvcLink final : public driver_kit::Link {
public:
    XvcLink(Socket socket, std::uint32_t timeout_ms, std::string name)
        : socket_(std::move(socket)), timeout_ms_(timeout_ms), wait_(timeout_ms), name_(std::move(name)) {}

    // Asks for the server's version and vector length; false (the link lost) when it gives none.
    bool open() {
        static constexpr char getinfo[] = "getinfo:";
        std::string why;
        // The question and its whole answer line within one timeout.
        if (!exchange(socket_.fd(), getinfo, sizeof getinfo - 1, nullptr, 0, wait_, why)) return fail(why);
        std::array<char, max_info> line{};
        std::size_t length = 0;
        std::size_t line_end = 0;  // one past the newline, once it came
        while (line_end == 0) {
            if (length == line.size())
                return fail("the answer to getinfo: is longer than " + std::to_string(max_info) + " bytes");
            const long got = receive_some(socket_.fd(), line.data() + length, line.size() - length, wait_, why);
            if (got == 0) return fail("the server closed the connection");
            if (got < 0 && length == 0 && why.rfind("no answer", 0) == 0)
                return fail("no answer to getinfo: within " + std::to_string(timeout_ms_) + " ms");
            if (got < 0) return fail(why);
            const auto* newline = std::find(line.data() + length, line.data() + length + got, '\n');
            length += static_cast<std::size_t>(got);
            if (newline != line.data() + length) line_end = static_cast<std::size_t>(newline - line.data()) + 1;
        }
        // Nothing follows the line unasked.
        if (line_end != length) return fail("the server sent bytes nobody asked for");
        std::string_view answer(line.data(), length - 1);
        if (!answer.empty() && answer.back() == '\r') answer.remove_suffix(1);
        static constexpr std::string_view version = "xvcServer_v1.0:";
        std::uint32_t announced = 0;
        const bool named = answer.substr(0, version.size()) == version;
        const char* digits = answer.data() + std::min(answer.size(), version.size());
        const auto [end, ec] = std::from_chars(digits, answer.data() + answer.size(), announced);
        if (!named || ec != std::errc{} || end != answer.data() + answer.size() || announced < 2)
            return fail("the server is no XVC 1.0 server (it said \"" + printable(answer) + "\")");
        // Servers read the TMS and the TDI vector into one buffer of the length they announce,
        // so both together stay within it. A huge announcement is taken as our own limit.
        vector_bytes_ = std::min<std::size_t>(announced / 2, max_vector_bytes);
        capacity_bits_ = static_cast<std::uint32_t>(vector_bytes_ * 8);
        message_.assign(shift_header + 2 * vector_bytes_, 0);
        std::memcpy(message_.data(), "shift:", 6);
        answer_.assign(vector_bytes_, 0);
        captures_.reserve(max_captures);
        return true;
    }

    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override {
        put(count, {tms, 0, false}, {nullptr, 0, tdi}, nullptr, 0);
    }

    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override {
        put(count - 1, {nullptr, 0, tms}, {tdi, 0, false}, tdo, 0);
        put(1, {nullptr, 0, last_tms}, {tdi, count - 1, false}, tdo, count - 1);
    }

    void idle(std::uint32_t count, bool tms) override {
        put(count, {nullptr, 0, tms}, {nullptr, 0, false}, nullptr, 0);
    }

    // XVC carries no TRST line: Test-Logic-Reset is reached with TMS ones instead.
    void set_trst(bool active) override {
        if (active) idle(5, true);
    }

    bool flush() override {
        if (lost()) return false;
        if (bits_ > 0 && !send_message()) return false;
        return answers_left(0);
    }

    bool check() override {
        if (lost()) return false;
        // Answers on their way are no bytes out of turn.
        if (in_flight_ > 0) return true;
        switch (peer_activity(socket_.fd())) {
        case PeerActivity::Nothing: return true;
        case PeerActivity::Data: return fail("the server sent bytes nobody asked for");
        case PeerActivity::Closed: return fail("the server closed the connection");
        }
        return true;
    }

    // settck: with the period rounded up, so that TCK is not above `hz`. The answer is read and
    // not believed: servers echo what they got or answer their own setting.
    std::uint32_t set_frequency(std::uint32_t hz) override {
        if (lost() || !flush()) return hz;
        const auto period =
            static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (std::uint64_t{1000000000} + hz - 1) / hz));
        std::array<char, 11> settck{'s', 'e', 't', 't', 'c', 'k', ':'};
        put_number(settck.data() + 7, period);
        std::array<char, 4> answer{};
        std::string why;
        wait_.restart();
        if (!exchange(socket_.fd(), settck.data(), settck.size(), answer.data(), answer.size(), wait_, why)) {
            fail(why);
            return hz;
        }
        return 1000000000u / period;
    }

private:
    static constexpr std::size_t shift_header = 10;  // "shift:" and the bit count
    static constexpr std::size_t max_info = 64;
    static constexpr std::size_t max_vector_bytes = 32768;
    static constexpr std::size_t max_captures = 1024;
    // Messages sent whose answers are not read yet, at most.
    static constexpr std::size_t max_in_flight = 16;

    // A message on its way: the bytes of its answer, and the end of its captures in captures_.
    struct Flight {
        std::size_t answer_bytes;
        std::size_t captures_end;
    };

    static void put_number(char* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i) & 0xff);
    }

    std::uint8_t* tms_vector() { return reinterpret_cast<std::uint8_t*>(message_.data() + shift_header); }
    std::uint8_t* tdi_vector() { return tms_vector() + vector_bytes_; }

    static void fill(std::uint8_t* vector, std::uint32_t at, const BitSource& source, std::uint32_t offset,
                     std::uint32_t count) {
        if (source.bits != nullptr) copy_bits(vector, at, source.bits, source.from + offset, count);
        else if (source.level) set_bits(vector, at, count);
    }

    // `count` cycles into the message, sending it whenever it is full.
    void put(std::uint32_t count, const BitSource& tms, const BitSource& tdi, std::uint8_t* tdo,
             std::uint32_t tdo_index) {
        std::uint32_t done = 0;
        while (done < count && !lost()) {
            if (bits_ == capacity_bits_ && !send_message()) return;
            const std::uint32_t n = std::min(count - done, capacity_bits_ - bits_);
            fill(tms_vector(), bits_, tms, done, n);
            fill(tdi_vector(), bits_, tdi, done, n);
            if (tdo != nullptr) captures_.push_back({tdo, tdo_index + done, bits_, n});
            bits_ += n;
            done += n;
            if (captures_.size() == max_captures) flush();
            else if (bits_ == capacity_bits_) send_message();
        }
    }

    // Sends the message gathered without waiting for its answer, reading the answers of those
    // before it as they come; waits only when max_in_flight are on their way.
    bool send_message() {
        const std::size_t bytes = (bits_ + 7) / 8;
        put_number(message_.data() + 6, bits_);
        // The TDI vector follows the TMS vector directly: move it down when the shift is short.
        if (bytes < vector_bytes_) std::memmove(tms_vector() + bytes, tdi_vector(), bytes);
        const std::size_t size = shift_header + 2 * bytes;
        // With nothing on its way, the wait for this message's answer starts here; else the
        // oldest answer's wait goes on.
        if (in_flight_ == 0) wait_.restart();
        for (std::size_t sent = 0; sent < size;) {
            std::size_t taken = 0;
            if (!step(message_.data() + sent, size - sent, taken)) return false;
            sent += taken;
        }
        // Unused vector bits stay cleared, so that filling with zeros costs nothing.
        std::memset(tms_vector(), 0, 2 * bytes);
        std::memset(tdi_vector(), 0, bytes);
        bits_ = 0;
        flights_[(first_flight_ + in_flight_) % flights_.size()] = {bytes, captures_.size()};
        ++in_flight_;
        return answers_left(max_in_flight);
    }

    // Reads answers until at most `left` messages are on their way.
    bool answers_left(std::size_t left) {
        while (in_flight_ > left) {
            std::size_t taken = 0;
            if (!step(nullptr, 0, taken)) return false;
        }
        return true;
    }

    // One wait: sends what the socket takes of `out` (`taken` bytes) and reads what has come of
    // the oldest answer; a whole answer puts its captured bits in place.
    bool step(const char* out, std::size_t size, std::size_t& taken) {
        if (lost()) return false;
        const Flight* oldest = in_flight_ > 0 ? &flights_[first_flight_] : nullptr;
        const std::size_t wanted = oldest != nullptr ? oldest->answer_bytes - answer_got_ : 0;
        std::size_t got = 0;
        std::string why;
        if (!exchange_some(socket_.fd(), out, size, taken, reinterpret_cast<char*>(answer_.data()) + answer_got_,
                           wanted, got, wait_, why)) {
            captures_.clear();
            captures_done_ = 0;
            in_flight_ = 0;
            return fail(why);
        }
        answer_got_ += got;
        if (oldest == nullptr || answer_got_ < oldest->answer_bytes) return true;
        for (; captures_done_ < oldest->captures_end; ++captures_done_)
            driver_kit::place(captures_[captures_done_], answer_.data());
        answer_got_ = 0;
        wait_.restart();  // the next answer's wait
        first_flight_ = (first_flight_ + 1) % flights_.size();
        --in_flight_;
        if (in_flight_ == 0) {
            // Captures of the message being gathered move to the front.
            captures_.erase(captures_.begin(), captures_.begin() + static_cast<std::ptrdiff_t>(captures_done_));
            captures_done_ = 0;
        }
        return true;
    }

    bool fail(const std::string& why) {
        lose(name_ + ": " + why);
        socket_.close();
        return false;
    }

    Socket socket_;
    std::uint32_t timeout_ms_;
    // The wait for the answer now awaited: getinfo's, settck's, or the oldest shift's, which
    // shares it with the sending of the messages after it.
    AnswerWait wait_;
    std::string name_;
    std::size_t vector_bytes_ = 0;
    std::uint32_t capacity_bits_ = 0;
    std::vector<char> message_;
    std::vector<std::uint8_t> answer_;  // the oldest answer, as it comes
    std::size_t answer_got_ = 0;
    // The captures of every message on its way and of the one gathered, in order (`from` the
    // cycle in its message); the first captures_done_ are in place.
    std::vector<driver_kit::Capture> captures_;
    std::size_t captures_done_ = 0;
    std::array<Flight, max_in_flight + 1> flights_{};
    std::size_t first_flight_ = 0;
    std::size_t in_flight_ = 0;
    std::uint32_t bits_ = 0;
};

}  // namespace

std::unique_ptr<driver_kit::Link> xvc_link(Socket socket, std::uint32_t timeout_ms, std::string name) {
    auto link = std::make_unique<XvcLink>(std::move(socket), timeout_ms, std::move(name));
    link->open();
    return link;
}

}  // namespace tapsmith::network
