// Link: how a driver's TCK cycles reach the TAP and its TDO bits come back, in vectors, so that
// an adapter that takes thousands of bits per transfer gets them in one call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tapsmith::driver_kit {

// The adapter's pins, driven by the TAP walker; a driver supplies one per connection. The
// walker decides the TMS and TDI of every cycle; a link only carries them. Bit vectors are the
// driver interface's (bit 0 of byte 0 first).
//
// A link may hold cycles back and send them in batches, across entry points: the driver calls
// flush() only where captured bits are returned (before scan_io or a capturing scan_only
// returns), confirm() only at jtag_flush and jtag_unload, and check() at jtag_io_error. TDO bits are in
// place once flush() has returned true, and a TDO buffer handed in stays valid until then; the
// TMS and TDI vectors are the caller's only during the call, so a link that holds cycles copies
// them. No call gets a count of 0. Once lost, a link stays lost and every call does nothing.
class Link {
public:
    virtual ~Link() = default;

    // `count` cycles: the TMS of cycle i is bit i of `tms`, TDI stays at `tdi`; TDO is not wanted.
    virtual void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) = 0;
    // `count` cycles: the TDI of cycle i is bit i of `tdi` (null: TDI low), and when `tdo` is not
    // null the TDO bit of cycle i (the one driven before its rising edge) goes to bit i of
    // `tdo`, the other bits of its last byte left as they were. TMS is `tms` on every cycle but
    // the last, which has `last_tms`: a shift that leaves its shift state with the last bit is
    // (false, true), a shift that stays is (false, false).
    virtual void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms,
                           bool last_tms) = 0;
    // `count` cycles with TMS at `tms` and TDI low; TDO is not wanted (the idle clocks of a
    // wait).
    virtual void idle(std::uint32_t count, bool tms) = 0;
    // Drives TRST (after the cycles before it).
    virtual void set_trst(bool active) = 0;
    // Completes every cycle so far. False once the link is lost.
    virtual bool flush() = 0;
    // Completes every cycle so far and makes sure the far side has taken every one of them: a
    // link that sends without waiting for an answer waits for one now. False once the link is
    // lost. A link whose flush waits for the far side has nothing to add.
    virtual bool confirm() { return flush(); }
    // Looks, without waiting, whether the far side has gone or talks out of turn; false once
    // the link is lost.
    virtual bool check() { return !lost(); }
    // Asks for TCK at `hz` (not 0); returns the frequency the link makes, not above `hz` unless
    // it can make nothing slower. A link whose TCK is not its own to choose returns `hz`.
    virtual std::uint32_t set_frequency(std::uint32_t hz) { return hz; }
    // The highest TCK the link clocks at with its TCK as it stands, the tolerance of its clock
    // allowed for (with_clock_tolerance), so that `count` idle() cycles take at least
    // count / that many seconds on the wire; 0 when that is not known (a TCK that the far side
    // sets or that the link only asks for).
    virtual std::uint32_t tck_ceiling_hz() const { return 0; }

    // Whether the link is lost, and why (one line, empty while it works).
    bool lost() const { return !problem_.empty(); }
    const std::string& problem() const { return problem_; }

protected:
    void lose(const std::string& why) {
        if (problem_.empty()) problem_ = why;
    }

private:
    std::string problem_;
};

// `hz` made from a crystal's clock, raised by the most that clock may run fast: 1000 ppm,
// far beyond the tolerance USB chips ask of their crystals; rounded up, 0 stays 0.
inline std::uint32_t with_clock_tolerance(std::uint32_t hz) {
    const std::uint64_t raised = std::uint64_t{hz} + (std::uint64_t{hz} + 999) / 1000;
    return raised > 0xFFFF'FFFFu ? 0xFFFF'FFFFu : static_cast<std::uint32_t>(raised);
}

// A link that moves one cycle at a time (a bit-bang adapter, a byte-per-pin protocol): it
// supplies cycle() and gets the vector calls as loops over it.
class BitBangLink : public Link {
public:
    // One TCK cycle with `tms` and `tdi`. With `tdo` not null, the TDO bit of this cycle goes
    // to bit `index` of `tdo` (in place after the next successful flush()).
    virtual void cycle(bool tms, bool tdi, std::uint8_t* tdo, std::uint32_t index) = 0;

    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override;
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
};

// A link that never came up (no server, no device), lost with `why`: every call does nothing.
std::unique_ptr<Link> lost_link(const std::string& why);

}  // namespace tapsmith::driver_kit
