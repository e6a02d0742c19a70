// The TAP walker: what a driver believes about the TAP's state, and the TMS of every move and
// scan, over a link.
#pragma once

#include <cstdint>
#include <optional>

#include "link.hpp"
#include "tap_state.hpp"

namespace tapsmith::driver_kit {

// The state the adapter believes the TAP to be in, followed through the TMS of every cycle.
// Unknown until it is told one (state_jump) or has clocked five TMS ones in a row; a TAP held by
// TRST stays in Test-Logic-Reset whatever TMS does.
class BelievedState {
public:
    std::optional<TapState> state() const { return state_; }
    // Takes `state` as the TAP's state (none: forgets it), without clocking.
    void assume(std::optional<TapState> state);
    // One cycle with `tms`.
    void step(bool tms);
    // `count` cycles with the same `tms`.
    void run(bool tms, std::uint32_t count);
    // TRST active holds the TAP in Test-Logic-Reset until it is released.
    void hold_in_reset(bool active);

private:
    std::optional<TapState> state_;
    int ones_in_a_row_ = 0;
    bool held_ = false;
};

// Walks the TAP over a link as the driver interface asks:
// - a move to Test-Logic-Reset is always five TMS ones, whatever the walker believes; so is the
//   start of any move from an unknown state (after state_jump(6)), which then takes the
//   shortest path from Test-Logic-Reset;
// - a scan of kind 0 or 1 first moves to Shift-IR or Shift-DR, kind 2 goes on in the state it
//   is in; the shift is one link call whose last bit leaves the shift state (its exit bit), and
//   then the scan moves to its end state (nowhere for code 6);
// - staying put clocks TMS 0, or TMS 1 in Test-Logic-Reset, which TMS 0 would leave.
// Moves and shifts send TDI low where there is no data. The walker does not flush: the driver
// completes each entry point's cycles with one flush of its link.
class TapWalker {
public:
    // The link every cycle goes to from now on (null: none, and every call does nothing); the
    // believed state stays. A walker starts with the state unknown and TRST released.
    void attach(Link* link) { link_ = link; }
    Link* link() const { return link_; }

    std::optional<TapState> state() const { return believed_.state(); }
    const BelievedState& believed() const { return believed_; }
    // state_jump: the TAP is in the state of adapter code `code` (6: the state is unknown).
    void jump(std::uint8_t code);
    // state_move to `target`.
    void move_to(TapState target);
    // scan_only: `count` cycles that leave the state as it is, TDI from `tdi`, TDO into `tdo`.
    void stay(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo);
    // scan_out and scan_io (`tdo` null for scan_out): `kind` 0 IR, 1 DR, 2 the shift state the
    // TAP is in; `end_code` the adapter code of the end state.
    void scan(std::uint8_t kind, std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo,
              std::uint8_t end_code);
    // jtag_trst: 1 holds the TAP in Test-Logic-Reset, 0 releases it.
    void trst(bool active);

private:
    Link* link_ = nullptr;
    BelievedState believed_;
};

}  // namespace tapsmith::driver_kit
