// The simulation server's recording: one line for every Update, for every stay in
// Run-Test/Idle and for every entry into Test-Logic-Reset, so that two tools driving the same
// chain can be compared line by line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tap_state.hpp"

namespace tapsmith::sim {

using driver_kit::next_tap_state;
using driver_kit::TapState;

// Follows the TAP through the TCK cycles of a session and writes, in order:
//   IR n HEX   on entering Update-IR: the n bits shifted in Shift-IR since Capture-IR
//   DR n HEX   on entering Update-DR: the same for Shift-DR
//   IDLE n     on leaving Run-Test/Idle after n cycles spent in it (cycles with TMS 0 there)
//   RESET      on entering Test-Logic-Reset from another state, by TMS or by TRST
// HEX is written as SVF writes TDI: the first bit shifted is the lowest bit. An Update after
// no shifted bit gives "DR 0" (or "IR 0"). The TAP starts in Test-Logic-Reset.
class UpdateRecorder {
public:
    // Lines go to `out` (not owned; null: nothing is written).
    explicit UpdateRecorder(std::FILE* out) : out_(out) {}

    // One rising TCK edge with `tms` and `tdi`. Ignored while TRST holds the TAP.
    void clock(bool tms, bool tdi);
    // TRST: active holds the TAP in Test-Logic-Reset until released.
    void set_trst(bool active);
    // The end of the session: writes the count of a stay in Run-Test/Idle not yet left.
    void finish();

    TapState state() const { return state_; }

    // Bits of one scan kept for the line; a longer scan is written with its count only and
    // "?" for the bits.
    static constexpr std::uint32_t max_recorded_bits = 1u << 26;

private:
    void enter(TapState next);
    void end_idle();
    void write_scan(const char* name);

    std::FILE* out_;
    TapState state_ = TapState::TestLogicReset;
    bool trst_active_ = false;
    std::uint64_t idle_cycles_ = 0;
    std::uint64_t shifted_ = 0;
    std::vector<std::uint8_t> bits_;
};

}  // namespace tapsmith::sim
