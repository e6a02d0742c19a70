// The TAP walker's moves and scans.
#include "tap_walker.hpp"

#include "jtag_io/driver_library.h"

namespace tapsmith::driver_kit {

namespace {

// Five TMS ones reach Test-Logic-Reset from any state.
constexpr std::uint8_t five_ones = 0x1f;
constexpr std::uint32_t reset_length = 5;

}  // namespace

void BelievedState::assume(std::optional<TapState> state) {
    state_ = state;
    ones_in_a_row_ = 0;
}

void BelievedState::step(bool tms) {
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

void BelievedState::run(bool tms, std::uint32_t count) {
    // Five equal cycles bring every state (and the count of ones) to where more would leave them.
    for (std::uint32_t i = 0; i < count && i < reset_length; ++i) step(tms);
}

void BelievedState::hold_in_reset(bool active) {
    held_ = active;
    if (active) state_ = TapState::TestLogicReset;
}

void TapWalker::jump(std::uint8_t code) { believed_.assume(tap_state_of_code(code)); }

void TapWalker::move_to(TapState target) {
    if (link_ == nullptr) return;
    if (target == TapState::TestLogicReset || !believed_.state()) {
        link_->shift_tms(reset_length, &five_ones, false);
        believed_.run(true, reset_length);
    }
    // Under TRST the walker still believes Test-Logic-Reset, and the path starts there.
    const TmsPath& path = tms_path(*believed_.state(), target);
    if (path.length == 0) return;
    link_->shift_tms(path.length, path.bits.data(), false);
    for (std::uint8_t i = 0; i < path.length; ++i) believed_.step(path.tms(i));
}

void TapWalker::stay(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo) {
    if (link_ == nullptr || count == 0) return;
    const bool tms = believed_.state() == TapState::TestLogicReset;
    if (tdi == nullptr && tdo == nullptr) link_->idle(count, tms);
    else link_->shift_tdi(count, tdi, tdo, tms, tms);
    believed_.run(tms, count);
}

void TapWalker::scan(std::uint8_t kind, std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo,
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

void TapWalker::trst(bool active) {
    if (link_ == nullptr) return;
    link_->set_trst(active);
    believed_.hold_in_reset(active);
}

}  // namespace tapsmith::driver_kit
