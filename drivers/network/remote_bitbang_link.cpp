// Remote-bitbang: the client link, one ASCII byte per pin change.
#include "remote_bitbang_link.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::network {

using jtag_vocabulary::put_bit;

namespace {

// A captured bit waiting for its answer.
struct PendingBit {
    std::uint8_t* buffer;
    std::uint32_t index;
};

// Remote-bitbang: one ASCII byte per pin change. '0'..'7' set TCK, TMS and TDI (4, 2 and 1 in
// the digit), 'R' asks for TDO ('0' or '1' comes back), 'r'..'u' set TRST and SRST (2 and 1),
// 'Q' ends the session. Writes go out in batches; only the reads are waited for, and TDO is
// read only where bits are captured. Writes after the last read stay unconfirmed until
// confirm() asks for one more read (the driver's jtag_flush, at a wait and the end of a pass).
class RemoteBitbangLink final : public driver_kit::BitBangLink {
public:
    RemoteBitbangLink(Socket socket, std::uint32_t timeout_ms, std::string name)
        : socket_(std::move(socket)), timeout_ms_(timeout_ms), name_(std::move(name)), out_(out_capacity),
          pending_(max_pending), answers_(max_pending) {}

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
        if (out_size_ == 0) return true;
        const std::size_t reads = pending_size_;
        std::string why;
        const bool done = exchange(socket_.fd(), out_.data(), out_size_, answers_.data(), reads, timeout_ms_, why);
        out_size_ = 0;
        pending_size_ = 0;
        // A captured bit's rising edge follows its read: the batch ends with a write.
        unconfirmed_ = true;
        if (!done) {
            fail(why);
            return false;
        }
        if (!answers_valid(reads)) return false;
        for (std::size_t i = 0; i < reads; ++i) put_bit(pending_[i].buffer, pending_[i].index, answers_[i] == '1');
        return true;
    }

    bool confirm() override {
        if (!flush()) return false;
        if (!unconfirmed_) return true;
        // The server answers a read only once it has carried out every byte before it.
        const char read = 'R';
        std::string why;
        if (!exchange(socket_.fd(), &read, 1, answers_.data(), 1, timeout_ms_, why)) {
            fail(why);
            return false;
        }
        unconfirmed_ = false;
        return answers_valid(1);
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

    // False, the link lost, when one of the first `count` answers is not '0' or '1'.
    bool answers_valid(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const char a = answers_[i];
            if (a != '0' && a != '1') {
                fail("the server answered a read with byte " + std::to_string(static_cast<unsigned char>(a)) +
                     ", not '0' or '1'");
                return false;
            }
        }
        return true;
    }

    Socket socket_;
    std::uint32_t timeout_ms_;
    std::string name_;
    std::vector<char> out_;
    std::size_t out_size_ = 0;
    bool unconfirmed_ = false;  // writes went out after the last answered read
    std::vector<PendingBit> pending_;
    std::size_t pending_size_ = 0;
    std::vector<char> answers_;
};

}  // namespace

std::unique_ptr<driver_kit::Link> remote_bitbang_link(Socket socket, std::uint32_t timeout_ms, std::string name) {
    return std::make_unique<RemoteBitbangLink>(std::move(socket), timeout_ms, std::move(name));
}

}  // namespace tapsmith::network
