// TAP states by their SVF names: the lookups of state names in a program file. The states,
// the driver's state codes and the map between them are the driver interface's words.
#pragma once

#include <optional>
#include <string_view>

#include "jtag_io/jtag_vocabulary.h"

namespace tapsmith::jtag {

using jtag_vocabulary::adapter_pause_dr;
using jtag_vocabulary::adapter_pause_ir;
using jtag_vocabulary::adapter_rti;
using jtag_vocabulary::adapter_scan_dr;
using jtag_vocabulary::adapter_scan_ir;
using jtag_vocabulary::adapter_state_name;
using jtag_vocabulary::adapter_tlr;
using jtag_vocabulary::adapter_undefined;
using jtag_vocabulary::AdapterState;
using jtag_vocabulary::is_stable_adapter_state;
using jtag_vocabulary::tap_state_names;
using jtag_vocabulary::tap_to_adapter_state;
using jtag_vocabulary::TapState;

// The state a token names (exact comparison, first match from index 0).
std::optional<TapState> lookup_tap_state(std::string_view token);

// The adapter code of the state a token names when it is RESET, IDLE, DRPAUSE or IRPAUSE,
// the states that a scan or a run may end in; nothing for any other token.
std::optional<AdapterState> lookup_stable_state(std::string_view token);

}  // namespace tapsmith::jtag
