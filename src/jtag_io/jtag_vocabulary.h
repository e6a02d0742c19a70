/* jtag_vocabulary.h: the words Tapsmith and its driver libraries share: the TAP states, the
 * adapter state codes, the scan kinds, the scan piece size and the TCK speed codes. */
#pragma once

#include <stdint.h>

/* The adapter state codes, the only states a driver library is told about. 0 to 3 are stable:
 * a scan or a run may end in them. */
#define TAPSMITH_STATE_TEST_LOGIC_RESET 0
#define TAPSMITH_STATE_RUN_TEST_IDLE 1
#define TAPSMITH_STATE_PAUSE_DR 2
#define TAPSMITH_STATE_PAUSE_IR 3
#define TAPSMITH_STATE_SHIFT_DR 4
#define TAPSMITH_STATE_SHIFT_IR 5
#define TAPSMITH_STATE_UNDEFINED 6

/* The scan kinds of scan_out and scan_io: the instruction register, the data register, or the
 * last part of a scan whose shift state was entered by state_move to 4 or 5 and continued by
 * scan_only. */
#define TAPSMITH_SCAN_IR 0
#define TAPSMITH_SCAN_DR 1
#define TAPSMITH_SCAN_CONTINUE 2

/* No call hands a driver library more bits of a scan than this: a longer part comes in pieces,
 * each continued by scan_only. */
#define TAPSMITH_SCAN_PIECE_BITS 10240

/* The TCK speed codes of init_jtag_controller and jtag_speed: 0 none chosen (the library's
 * own speed), 1 "6 Mhz." to 8 "1 Khz."; the TCK of each code in hertz, code 1 first. */
#define TAPSMITH_SPEED_CODE_COUNT 8
#define TAPSMITH_SPEED_CODE_HZ \
    { 6000000, 3000000, 2000000, 1500000, 1200000, 1000000, 850000, 1000 }

#ifdef __cplusplus

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tapsmith::jtag_vocabulary {

// The sixteen states of the TAP controller, in the order of their SVF names below, which is
// also the 4-bit code of a state in a signal dump.
enum class TapState : std::uint8_t {
    TestLogicReset,
    RunTestIdle,
    SelectDrScan,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIrScan,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr,
};
inline constexpr int tap_state_count = 16;

// The states as SVF names them, by TapState.
inline constexpr std::array<std::string_view, tap_state_count> tap_state_names = {
    "RESET",    "IDLE",     "DRSELECT",  "DRCAPTURE", "DRSHIFT", "DREXIT1", "DRPAUSE", "DREXIT2",
    "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT",   "IREXIT1", "IRPAUSE", "IREXIT2", "IRUPDATE",
};
constexpr std::string_view tap_state_name(TapState state) { return tap_state_names[static_cast<int>(state)]; }

// An adapter state code (TAPSMITH_STATE_...).
using AdapterState = std::uint8_t;
inline constexpr AdapterState adapter_tlr = TAPSMITH_STATE_TEST_LOGIC_RESET;
inline constexpr AdapterState adapter_rti = TAPSMITH_STATE_RUN_TEST_IDLE;
inline constexpr AdapterState adapter_pause_dr = TAPSMITH_STATE_PAUSE_DR;
inline constexpr AdapterState adapter_pause_ir = TAPSMITH_STATE_PAUSE_IR;
inline constexpr AdapterState adapter_scan_dr = TAPSMITH_STATE_SHIFT_DR;
inline constexpr AdapterState adapter_scan_ir = TAPSMITH_STATE_SHIFT_IR;
inline constexpr AdapterState adapter_undefined = TAPSMITH_STATE_UNDEFINED;

constexpr bool is_stable_adapter_state(AdapterState s) { return s <= adapter_pause_ir; }

// The names of the codes in log lines, by code.
inline constexpr std::array<std::string_view, 7> adapter_state_names = {
    "TLR", "RTI", "PAUSE-DR", "PAUSE-IR", "SCAN-DR", "SCAN-IR", "undefined",
};
// Any code above 6 is named as undefined.
constexpr std::string_view adapter_state_name(AdapterState state) {
    return adapter_state_names[state < adapter_state_names.size() ? state : adapter_undefined];
}

// The code of each TAP state, by TapState; undefined for the states without one.
inline constexpr std::array<AdapterState, tap_state_count> tap_to_adapter_state = {
    adapter_tlr,       adapter_rti,       adapter_undefined, adapter_undefined, adapter_scan_dr,   adapter_undefined,
    adapter_pause_dr,  adapter_undefined, adapter_undefined, adapter_undefined, adapter_undefined, adapter_scan_ir,
    adapter_undefined, adapter_pause_ir,  adapter_undefined, adapter_undefined,
};
// The code of a TAP state; undefined for states without one, and for no state.
constexpr AdapterState code_of_tap_state(std::optional<TapState> state) {
    return state ? tap_to_adapter_state[static_cast<int>(*state)] : adapter_undefined;
}
// The TAP state of a code 0 to 5; nothing for 6 (undefined) and any other code.
constexpr std::optional<TapState> tap_state_of_code(AdapterState code) {
    constexpr TapState of_code[] = {TapState::TestLogicReset, TapState::RunTestIdle, TapState::PauseDr,
                                    TapState::PauseIr,        TapState::ShiftDr,     TapState::ShiftIr};
    if (code >= sizeof of_code / sizeof of_code[0]) return std::nullopt;
    return of_code[code];
}

// The scan kinds (TAPSMITH_SCAN_...).
enum class ScanKind : std::uint8_t {
    Instruction = TAPSMITH_SCAN_IR,
    Data = TAPSMITH_SCAN_DR,
    Continue = TAPSMITH_SCAN_CONTINUE,
};
constexpr std::uint8_t code_of(ScanKind kind) { return static_cast<std::uint8_t>(kind); }

inline constexpr std::uint32_t scan_piece_bits = TAPSMITH_SCAN_PIECE_BITS;

// The TCK of speed code 1 to 8 in hertz; 0 for code 0 (none chosen) and any other code.
inline constexpr int speed_code_count = TAPSMITH_SPEED_CODE_COUNT;
constexpr std::uint32_t speed_code_hz(std::uint16_t code) {
    constexpr std::uint32_t hz[TAPSMITH_SPEED_CODE_COUNT] = TAPSMITH_SPEED_CODE_HZ;
    return code >= 1 && code <= speed_code_count ? hz[code - 1] : 0;
}

}  // namespace tapsmith::jtag_vocabulary

#endif
