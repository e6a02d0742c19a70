// The sixteen TAP states, their TMS transitions, the shortest TMS paths between them and the
// adapter state codes of the driver interface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "jtag_io/jtag_vocabulary.h"

namespace tapsmith::driver_kit {

using jtag_vocabulary::code_of_tap_state;
using jtag_vocabulary::tap_state_count;
using jtag_vocabulary::tap_state_name;
using jtag_vocabulary::tap_state_of_code;
using jtag_vocabulary::TapState;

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

}  // namespace tapsmith::driver_kit
