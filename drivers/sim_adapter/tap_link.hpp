// Where the simulated adapter's TCK cycles go: the built-in chain, or a remote TAP reached over
// TCP with the remote-bitbang or the XVC 1.0 protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim_chain.hpp"
#include "sim_config.hpp"

namespace tapsmith::sim {

// The adapter's pins. The session decides the TMS and TDI of every cycle; a link only carries
// them to a TAP and brings TDO back. A link may hold cycles back and send them in batches:
// captured bits are in place once flush() has returned true.
class TapLink {
public:
    virtual ~TapLink() = default;

    // One TCK cycle with `tms` and `tdi`. With `capture` not null, the TDO bit of this cycle
    // (the one driven before the rising edge) goes to bit `index` of `capture`; the buffer must
    // stay valid until the next flush().
    virtual void cycle(bool tms, bool tdi, std::uint8_t* capture, std::uint32_t index) = 0;
    // Drives TRST (after the cycles before it).
    virtual void set_trst(bool active) = 0;
    // Completes every cycle so far. False once the link is lost; it stays lost.
    virtual bool flush() = 0;
    // Looks, without waiting, whether the remote side has gone or talks out of turn; false
    // once the link is lost.
    virtual bool check() { return !lost(); }
    // Whether the link is lost, and why (one line, empty while it works).
    virtual bool lost() const { return !problem_.empty(); }
    const std::string& problem() const { return problem_; }

protected:
    void lose(const std::string& why) {
        if (problem_.empty()) problem_ = why;
    }

private:
    std::string problem_;
};

// The built-in chain: every cycle is clocked at once.
class ChainLink final : public TapLink {
public:
    explicit ChainLink(Chain& chain) : chain_(chain) {}
    void cycle(bool tms, bool tdi, std::uint8_t* capture, std::uint32_t index) override;
    void set_trst(bool active) override { chain_.set_trst(active); }
    bool flush() override { return true; }

private:
    Chain& chain_;
};

// Connects to `target` within `timeout_ms` (also the longest wait for any answer later).
// `speed_code` is the driver's TCK speed code; an XVC link sets the matching TCK period
// (none for code 0). Never null: a link that could not be made is returned lost, with the
// reason.
std::unique_ptr<TapLink> connect_remote(const RemoteTarget& target, std::uint32_t timeout_ms,
                                        std::uint16_t speed_code);

// The target as written in the configuration: "rbb:127.0.0.1:5555".
std::string describe(const RemoteTarget& target);

// Stores `value` at bit `index` of `bits` (bit 0 of byte 0 first).
inline void put_bit(std::uint8_t* bits, std::uint32_t index, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (index % 8));
    bits[index / 8] = static_cast<std::uint8_t>(value ? bits[index / 8] | mask : bits[index / 8] & ~mask);
}

}  // namespace tapsmith::sim
