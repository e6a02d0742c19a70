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

// For each state: the next state with TMS 0, with TMS 1.
inline constexpr TapState tap_transitions[tap_state_count][2] = {
    {TapState::RunTestIdle, TapState::TestLogicReset},  // TestLogicReset
    {TapState::RunTestIdle, TapState::SelectDrScan},    // RunTestIdle
    {TapState::CaptureDr, TapState::SelectIrScan},      // SelectDrScan
    {TapState::ShiftDr, TapState::Exit1Dr},             // CaptureDr
    {TapState::ShiftDr, TapState::Exit1Dr},             // ShiftDr
    {TapState::PauseDr, TapState::UpdateDr},            // Exit1Dr
    {TapState::PauseDr, TapState::Exit2Dr},             // PauseDr
    {TapState::ShiftDr, TapState::UpdateDr},            // Exit2Dr
    {TapState::RunTestIdle, TapState::SelectDrScan},    // UpdateDr
    {TapState::CaptureIr, TapState::TestLogicReset},    // SelectIrScan
    {TapState::ShiftIr, TapState::Exit1Ir},             // CaptureIr
    {TapState::ShiftIr, TapState::Exit1Ir},             // ShiftIr
    {TapState::PauseIr, TapState::UpdateIr},            // Exit1Ir
    {TapState::PauseIr, TapState::Exit2Ir},             // PauseIr
    {TapState::ShiftIr, TapState::UpdateIr},            // Exit2Ir
    {TapState::RunTestIdle, TapState::SelectDrScan},    // UpdateIr
};

// The state after one rising TCK edge with `tms`.
constexpr TapState next_tap_state(TapState state, bool tms) {
    return tap_transitions[static_cast<int>(state)][tms ? 1 : 0];
}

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
// Looked up in a table made once, at compile time, so a move costs no search.
extern const std::array<std::array<TmsPath, tap_state_count>, tap_state_count> tms_paths;
inline const TmsPath& tms_path(TapState from, TapState to) {
    return tms_paths[static_cast<int>(from)][static_cast<int>(to)];
}

// The TAP state of an adapter state code 0..5 (TLR, RTI, PAUSE-DR, PAUSE-IR, SCAN-DR,
// SCAN-IR); nothing for 6 (undefined) and any other code.
inline std::optional<TapState> tap_state_of_code(std::uint8_t code) {
    // In the order of the codes of driver_library.h (TAPSMITH_STATE_...).
    static constexpr TapState of_code[] = {TapState::TestLogicReset, TapState::RunTestIdle, TapState::PauseDr,
                                           TapState::PauseIr, TapState::ShiftDr, TapState::ShiftIr};
    if (code >= sizeof of_code / sizeof of_code[0]) return std::nullopt;
    return of_code[code];
}
// The adapter state code of a TAP state; 6 for states without one, and for no state.
std::uint8_t code_of_tap_state(std::optional<TapState> state);

}  // namespace tapsmith::driver_kit
