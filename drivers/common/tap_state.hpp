// The sixteen TAP states, their TMS transitions, the shortest TMS paths between them and the
// adapter state codes of the driver interface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tapsmith::driver_kit {

// In this order, which is also the 4-bit code of the state in a VCD file.
enum class TapState : std::uint8_t {
    TestLogicReset, RunTestIdle,
    SelectDrScan, CaptureDr, ShiftDr, Exit1Dr, PauseDr, Exit2Dr, UpdateDr,
    SelectIrScan, CaptureIr, ShiftIr, Exit1Ir, PauseIr, Exit2Ir, UpdateIr,
};
inline constexpr int tap_state_count = 16;

// The state after one rising TCK edge with `tms`.
TapState next_tap_state(TapState state, bool tms);

// The state's name as SVF writes it (RESET, IDLE, DRSELECT, ...).
const char* tap_state_name(TapState state);

// The shortest TMS sequence from one state to another: bit i of `bits` is the TMS of cycle i
// (a bit vector as the driver interface writes one). No path is longer than 8 cycles; from a
// state to itself it is empty.
struct TmsPath {
    std::array<std::uint8_t, 2> bits{};
    std::uint8_t length = 0;
    bool tms(std::uint8_t i) const { return (bits[i / 8] >> (i % 8) & 1) != 0; }
};
// Looked up in a table made once, so a move costs no search.
const TmsPath& tms_path(TapState from, TapState to);

// The TAP state of an adapter state code 0..5 (TLR, RTI, PAUSE-DR, PAUSE-IR, SCAN-DR,
// SCAN-IR); nothing for 6 (undefined) and any other code.
std::optional<TapState> tap_state_of_code(std::uint8_t code);
// The adapter state code of a TAP state; 6 for states without one, and for no state.
std::uint8_t code_of_tap_state(std::optional<TapState> state);

}  // namespace tapsmith::driver_kit
