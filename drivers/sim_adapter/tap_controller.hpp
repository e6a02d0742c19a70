// The TAP controller of one simulated device: the sixteen states and their TMS transitions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tapsmith::sim {

enum class TapState : std::uint8_t {
    TestLogicReset, RunTestIdle,
    SelectDrScan, CaptureDr, ShiftDr, Exit1Dr, PauseDr, Exit2Dr, UpdateDr,
    SelectIrScan, CaptureIr, ShiftIr, Exit1Ir, PauseIr, Exit2Ir, UpdateIr,
};

// The state after one rising TCK edge with `tms`.
TapState next_tap_state(TapState state, bool tms);

// The state's name as SVF writes it (RESET, IDLE, DRSELECT, ...).
const char* tap_state_name(TapState state);

// The shortest TMS sequence from `from` to `to` (at most 8 bits; none when from == to).
struct TmsPath {
    std::array<bool, 16> tms{};
    std::uint8_t length = 0;
};
TmsPath tms_path(TapState from, TapState to);

// The TAP state of an adapter state code 0..5 (TLR, RTI, PAUSE-DR, PAUSE-IR, SCAN-DR,
// SCAN-IR); nothing for 6 (undefined) and any other code.
std::optional<TapState> tap_state_of_code(std::uint8_t code);
// The adapter state code of a TAP state; 6 for states without one.
std::uint8_t code_of_tap_state(std::optional<TapState> state);

}  // namespace tapsmith::sim
