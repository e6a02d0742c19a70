// The TAP walker: what a driver believes about the TAP's state, and the TMS of every move and
// scan, over a link.
#pragma once

#include <cstdint>
#include <optional>

#include "jtag_io/driver_library.h"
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
    // Cycles that lead from the known state to `state` (a path, or five TMS ones to
    // Test-Logic-Reset from anywhere), taken at once.
    void arrive(TapState state);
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

// Defined here, not in a source file: the walker works on every call of every entry point, and
// its steps are few enough that the driver is better off with them inlined.

namespace walker_detail {
// Five TMS ones reach Test-Logic-Reset from any state.
inline constexpr std::uint8_t five_ones = 0x1f;
inline constexpr std::uint32_t reset_length = 5;
}  // namespace walker_detail

inline void BelievedState::assume(std::optional<TapState> state) {
    state_ = state;
    ones_in_a_row_ = 0;
}

inline void BelievedState::step(bool tms) {
    if (held_) {
        state_ = TapState::TestLogicReset;
        return;
    }
    if (state_) {
        state_ = next_tap_state(*state_, tms);
    } else {
        ones_in_a_row_ = tms ? ones_in_a_row_ + 1 : 0;
        if (ones_in_a_row_ >= 5) state_ = TapState::TestLogicReset;
    }
}

inline void BelievedState::run(bool tms, std::uint32_t count) {
    // Two TMS zeros settle every state, five ones reach Test-Logic-Reset (and the count of ones
    // its end): more cycles would leave the state where it is.
    const std::uint32_t enough = tms ? walker_detail::reset_length : 2;
    for (std::uint32_t i = 0; i < count && i < enough; ++i) step(tms);
}

inline void BelievedState::arrive(TapState state) {
    state_ = held_ ? TapState::TestLogicReset : state;
    ones_in_a_row_ = 0;
}

inline void BelievedState::hold_in_reset(bool active) {
    held_ = active;
    if (active) state_ = TapState::TestLogicReset;
}

inline void TapWalker::jump(std::uint8_t code) { believed_.assume(tap_state_of_code(code)); }

inline void TapWalker::move_to(TapState target) {
    if (link_ == nullptr) return;
    if (target == TapState::TestLogicReset || !believed_.state()) {
        link_->shift_tms(walker_detail::reset_length, &walker_detail::five_ones, false);
        believed_.arrive(TapState::TestLogicReset);
    }
    // Under TRST the walker still believes Test-Logic-Reset, and the path starts there.
    const TmsPath& path = tms_path(*believed_.state(), target);
    if (path.length == 0) return;
    link_->shift_tms(path.length, path.bits.data(), false);
    believed_.arrive(target);
}

inline void TapWalker::stay(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo) {
    if (link_ == nullptr || count == 0) return;
    const bool tms = believed_.state() == TapState::TestLogicReset;
    if (tdi == nullptr && tdo == nullptr) link_->idle(count, tms);
    else link_->shift_tdi(count, tdi, tdo, tms, tms);
    believed_.run(tms, count);
}

inline void TapWalker::scan(std::uint8_t kind, std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo,
                            std::uint8_t end_code) {
    if (link_ == nullptr) return;
    if (kind == TAPSMITH_SCAN_IR) move_to(TapState::ShiftIr);
    else if (kind == TAPSMITH_SCAN_DR) move_to(TapState::ShiftDr);
    if (count > 0) {
        link_->shift_tdi(count, tdi, tdo, false, true);
        believed_.run(false, count - 1);
        believed_.step(true);
    }
    if (const auto end = tap_state_of_code(end_code)) move_to(*end);
}

inline void TapWalker::trst(bool active) {
    if (link_ == nullptr) return;
    link_->set_trst(active);
    believed_.hold_in_reset(active);
}

}  // namespace tapsmith::driver_kit
