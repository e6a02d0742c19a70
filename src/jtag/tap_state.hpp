// TAP states: the sixteen states of the TAP controller by their SVF names, the driver's state
// codes and the map between them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tapsmith::jtag {

enum class TapState : std::uint8_t {
    RESET, IDLE, DRSELECT, DRCAPTURE, DRSHIFT, DREXIT1, DRPAUSE, DREXIT2, DRUPDATE,
    IRSELECT, IRCAPTURE, IRSHIFT, IREXIT1, IRPAUSE, IREXIT2, IRUPDATE,
};

inline constexpr std::array<std::string_view, 16> tap_state_names = {
    "RESET",    "IDLE",     "DRSELECT", "DRCAPTURE", "DRSHIFT",  "DREXIT1", "DRPAUSE", "DREXIT2",
    "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT",  "IREXIT1",  "IRPAUSE", "IREXIT2", "IRUPDATE",
};

// The state codes that the driver library takes; 0 to 3 are stable.
using AdapterState = std::uint8_t;
inline constexpr AdapterState adapter_tlr = 0;
inline constexpr AdapterState adapter_rti = 1;
inline constexpr AdapterState adapter_pause_dr = 2;
inline constexpr AdapterState adapter_pause_ir = 3;
inline constexpr AdapterState adapter_scan_dr = 4;
inline constexpr AdapterState adapter_scan_ir = 5;
inline constexpr AdapterState adapter_undefined = 6;

inline constexpr bool is_stable_adapter_state(AdapterState s) { return s <= adapter_pause_ir; }

// "TLR", "RTI", "PAUSE-DR", "PAUSE-IR", "SCAN-DR", "SCAN-IR", "undefined".
std::string_view adapter_state_name(AdapterState state);

inline constexpr std::array<AdapterState, 16> tap_to_adapter_state = {
    adapter_tlr,       adapter_rti,       adapter_undefined, adapter_undefined,
    adapter_scan_dr,   adapter_undefined, adapter_pause_dr,  adapter_undefined,
    adapter_undefined, adapter_undefined, adapter_undefined, adapter_scan_ir,
    adapter_undefined, adapter_pause_ir,  adapter_undefined, adapter_undefined,
};

// The state a token names (exact comparison, first match from index 0).
std::optional<TapState> lookup_tap_state(std::string_view token);

// The adapter code of the state a token names when it is RESET, IDLE, DRPAUSE or IRPAUSE,
// the states that a scan or a run may end in; nothing for any other token.
std::optional<AdapterState> lookup_stable_state(std::string_view token);

}  // namespace tapsmith::jtag
