// The links: the built-in chain, remote-bitbang and XVC 1.0 clients.
#include "tap_link.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "bits.hpp"
#include "driver.hpp"
#include "socket_io.hpp"

namespace tapsmith::sim {

using driver_kit::put_bit;

namespace {

// A captured bit waiting for its answer.
struct PendingBit {
    std::uint8_t* buffer;
    std::uint32_t index;
};

// Remote-bitbang: one ASCII byte per pin change. '0'..'7' set TCK, TMS and TDI (4, 2 and 1 in
// the digit), 'R' asks for TDO ('0' or '1' comes back), 'r'..'u' set TRST and SRST (2 and 1),
// 'Q' ends the session. Writes go out in batches; only the reads are waited for.
class RemoteBitbangLink final : public driver_kit::BitBangLink {
public:
    RemoteBitbangLink(Socket socket, std::uint32_t timeout_ms, std::string name)
        : socket_(std::move(socket)), timeout_ms_(timeout_ms), name_(std::move(name)),
          out_(out_capacity), pending_(max_pending), answers_(max_pending) {}

    ~RemoteBitbangLink() override {
        // Goodbye without waiting long: the server may already be gone.
        if (lost() || !flush()) return;
        const char quit = 'Q';
        std::string ignored;
        exchange(socket_.fd(), &quit, 1, nullptr, 0, quit_timeout_ms, ignored);
    }

    void cycle(bool tms, bool tdi, std::uint8_t* capture, std::uint32_t index) override {
        if (lost()) return;
        if (out_size_ + 3 > out_capacity || pending_size_ == max_pending) flush();
        const char pins = static_cast<char>((tms ? 2 : 0) | (tdi ? 1 : 0));
        // TCK low with the new TMS and TDI, TDO read while TCK is low, then the rising edge.
        out_[out_size_++] = static_cast<char>('0' + pins);
        if (capture != nullptr) {
            out_[out_size_++] = 'R';
            pending_[pending_size_++] = {capture, index};
        }
        out_[out_size_++] = static_cast<char>('4' + pins);
    }

    void set_trst(bool active) override {
        if (lost()) return;
        if (out_size_ + 1 > out_capacity) flush();
        out_[out_size_++] = active ? 't' : 'r';
    }

    bool flush() override {
        if (lost()) return false;
        std::string why;
        const bool done = exchange(socket_.fd(), out_.data(), out_size_, answers_.data(), pending_size_, timeout_ms_, why);
        const std::size_t answered = pending_size_;
        out_size_ = 0;
        pending_size_ = 0;
        if (!done) {
            fail(why);
            return false;
        }
        for (std::size_t i = 0; i < answered; ++i) {
            const char a = answers_[i];
            if (a != '0' && a != '1') {
                fail("the server answered a read with byte " + std::to_string(static_cast<unsigned char>(a)) +
                     ", not '0' or '1'");
                return false;
            }
            put_bit(pending_[i].buffer, pending_[i].index, a == '1');
        }
        return true;
    }

    bool check() override {
        if (lost()) return false;
        switch (peer_activity(socket_.fd())) {
        case PeerActivity::Nothing: return true;
        case PeerActivity::Data: fail("the server sent bytes nobody asked for"); return false;
        case PeerActivity::Closed: fail("the server closed the connection"); return false;
        }
        return true;
    }

private:
    static constexpr std::size_t max_pending = 16384;
    static constexpr std::size_t out_capacity = 3 * max_pending;
    static constexpr std::uint32_t quit_timeout_ms = 200;

    void fail(const std::string& why) {
        lose(name_ + ": " + why);
        socket_.close();
    }

    Socket socket_;
    std::uint32_t timeout_ms_;
    std::string name_;
    std::vector<char> out_;
    std::size_t out_size_ = 0;
    std::vector<PendingBit> pending_;
    std::size_t pending_size_ = 0;
    std::vector<char> answers_;
};

// XVC 1.0: "getinfo:" (the server names its version and its vector length), "settck:" with the
// TCK period in ns, "shift:" with the bit count and the TMS and TDI vectors, answered by the TDO
// vector. Numbers are 32-bit little-endian; bit 0 of byte 0 is the first cycle.
class XvcLink final : public driver_kit::BitBangLink {
public:
    XvcLink(Socket socket, std::uint32_t timeout_ms, std::string name)
        : socket_(std::move(socket)), timeout_ms_(timeout_ms), name_(std::move(name)) {}

    // Asks for the server's version and vector length, and sets the TCK period for `speed_code`.
    bool open(std::uint16_t speed_code) {
        static constexpr char getinfo[] = "getinfo:";
        std::string why;
        if (!exchange(socket_.fd(), getinfo, sizeof getinfo - 1, nullptr, 0, timeout_ms_, why)) return fail(why);
        std::array<char, 64> line{};
        std::size_t length = 0;
        while (length == 0 || line[length - 1] != '\n') {
            if (length == line.size()) return fail("the answer to getinfo: is longer than 64 bytes");
            const long got = receive_some(socket_.fd(), line.data() + length, 1, timeout_ms_, why);
            if (got == 0) return fail("the server closed the connection");
            if (got < 0) return fail(why);
            length += static_cast<std::size_t>(got);
        }
        const std::string answer(line.data(), length - 1);
        static constexpr std::string_view version = "xvcServer_v1.0:";
        std::uint64_t vector_length = 0;
        bool digits = answer.size() > version.size() && answer.compare(0, version.size(), version) == 0;
        for (std::size_t i = version.size(); digits && i < answer.size(); ++i) {
            digits = answer[i] >= '0' && answer[i] <= '9';
            if (vector_length < 0xffffffffu) vector_length = vector_length * 10 + static_cast<unsigned>(answer[i] - '0');
        }
        // The reference server reads the TMS and the TDI vector into one buffer of the length
        // it announces, so both together stay within it.
        if (!digits || vector_length < 2) return fail("the server is no XVC 1.0 server (it said \"" + answer + "\")");
        vector_bytes_ = static_cast<std::size_t>(std::min<std::uint64_t>(vector_length / 2, max_vector_bytes));
        message_.assign(shift_header + 2 * vector_bytes_, 0);
        std::memcpy(message_.data(), "shift:", 6);
        tdo_.assign(vector_bytes_, 0);
        pending_.resize(vector_bytes_ * 8);

        if (const std::uint32_t period = tck_period_ns(speed_code); period != 0) {
            std::array<char, 11> settck{'s', 'e', 't', 't', 'c', 'k', ':'};
            put_number(settck.data() + 7, period);
            std::array<char, 4> current{};
            if (!exchange(socket_.fd(), settck.data(), settck.size(), current.data(), current.size(), timeout_ms_, why))
                return fail(why);
        }
        return true;
    }

    void cycle(bool tms, bool tdi, std::uint8_t* capture, std::uint32_t index) override {
        if (lost()) return;
        if (bits_ == vector_bytes_ * 8) flush();
        put_bit(tms_vector(), bits_, tms);
        put_bit(tdi_vector(), bits_, tdi);
        if (capture != nullptr) pending_[pending_size_++] = {capture, index, bits_};
        ++bits_;
    }

    // XVC carries no TRST line: Test-Logic-Reset is reached with TMS ones instead.
    void set_trst(bool active) override {
        if (!active) return;
        for (int i = 0; i < 5; ++i) cycle(true, false, nullptr, 0);
    }

    bool flush() override {
        if (lost()) return false;
        if (bits_ == 0) return true;
        const std::size_t bytes = (bits_ + 7) / 8;
        put_number(message_.data() + 6, bits_);
        // The TDI vector follows the TMS vector directly: move it down when the shift is short.
        if (bytes < vector_bytes_) std::memmove(message_.data() + shift_header + bytes, tdi_vector(), bytes);
        std::string why;
        const bool done = exchange(socket_.fd(), message_.data(), shift_header + 2 * bytes,
                                   reinterpret_cast<char*>(tdo_.data()), bytes, timeout_ms_, why);
        std::memset(message_.data() + shift_header, 0, 2 * vector_bytes_);
        bits_ = 0;
        if (!done) {
            pending_size_ = 0;
            return fail(why);
        }
        for (std::size_t i = 0; i < pending_size_; ++i)
            put_bit(pending_[i].buffer, pending_[i].index, (tdo_[pending_[i].cycle / 8] >> (pending_[i].cycle % 8) & 1) != 0);
        pending_size_ = 0;
        return true;
    }

    bool check() override {
        if (lost()) return false;
        switch (peer_activity(socket_.fd())) {
        case PeerActivity::Nothing: return true;
        case PeerActivity::Data: return fail("the server sent bytes nobody asked for");
        case PeerActivity::Closed: return fail("the server closed the connection");
        }
        return true;
    }

private:
    struct PendingCycle {
        std::uint8_t* buffer;
        std::uint32_t index;
        std::uint32_t cycle;
    };
    static constexpr std::size_t shift_header = 10;  // "shift:" and the bit count
    static constexpr std::size_t max_vector_bytes = 32768;

    static void put_number(char* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i) & 0xff);
    }

    // The TCK period of a driver speed code in whole nanoseconds; 0 for no speed.
    static std::uint32_t tck_period_ns(std::uint16_t speed_code) {
        const std::uint32_t hz = driver_kit::frequency_of_speed_code(speed_code);
        return hz == 0 ? 0 : (1000000000u + hz / 2) / hz;
    }

    std::uint8_t* tms_vector() { return reinterpret_cast<std::uint8_t*>(message_.data() + shift_header); }
    std::uint8_t* tdi_vector() { return tms_vector() + vector_bytes_; }

    bool fail(const std::string& why) {
        lose(name_ + ": " + why);
        socket_.close();
        return false;
    }

    Socket socket_;
    std::uint32_t timeout_ms_;
    std::string name_;
    std::size_t vector_bytes_ = 0;
    std::vector<char> message_;
    std::vector<std::uint8_t> tdo_;
    std::vector<PendingCycle> pending_;
    std::size_t pending_size_ = 0;
    std::uint32_t bits_ = 0;
};

// A link that never came up.
class LostLink final : public driver_kit::Link {
public:
    explicit LostLink(const std::string& why) { lose(why); }
    void shift_tms(std::uint32_t, const std::uint8_t*, bool) override {}
    void shift_tdi(std::uint32_t, const std::uint8_t*, std::uint8_t*, bool, bool) override {}
    void idle(std::uint32_t, bool) override {}
    void set_trst(bool) override {}
    bool flush() override { return false; }
};

}  // namespace

void ChainLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    for (std::uint32_t i = 0; i < count; ++i) chain_.clock(driver_kit::bit_at(tms, i), tdi);
}

void ChainLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms,
                          bool last_tms) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool out = chain_.clock(i + 1 == count ? last_tms : tms, tdi != nullptr && driver_kit::bit_at(tdi, i));
        if (tdo != nullptr) put_bit(tdo, i, out);
    }
}

void ChainLink::idle(std::uint32_t count, bool tms) {
    for (std::uint32_t i = 0; i < count; ++i) chain_.clock(tms, false);
}

std::string describe(const RemoteTarget& target) {
    const char* protocol = target.protocol == RemoteProtocol::Xvc ? "xvc" : "rbb";
    const bool bracket = target.host.find(':') != std::string::npos;
    return std::string(protocol) + ":" + (bracket ? "[" + target.host + "]" : target.host) + ":" +
           std::to_string(target.port);
}

std::unique_ptr<driver_kit::Link> connect_remote(const RemoteTarget& target, std::uint32_t timeout_ms,
                                        std::uint16_t speed_code) {
    const std::string name = describe(target);
    std::string why;
    Socket socket = connect_tcp(target.host, target.port, timeout_ms, why);
    if (!socket.valid()) return std::make_unique<LostLink>(name + ": " + why);
    if (target.protocol == RemoteProtocol::Xvc) {
        auto link = std::make_unique<XvcLink>(std::move(socket), timeout_ms, name);
        link->open(speed_code);
        return link;
    }
    return std::make_unique<RemoteBitbangLink>(std::move(socket), timeout_ms, name);
}

}  // namespace tapsmith::sim
