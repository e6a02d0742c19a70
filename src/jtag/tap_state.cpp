// TAP states: the lookups of state names.
#include "jtag/tap_state.hpp"

namespace tapsmith::jtag {

std::optional<TapState> lookup_tap_state(std::string_view token) {
    for (std::size_t i = 0; i < tap_state_names.size(); ++i)
        if (token == tap_state_names[i]) return static_cast<TapState>(i);
    return std::nullopt;
}

std::optional<AdapterState> lookup_stable_state(std::string_view token) {
    const auto state = lookup_tap_state(token);
    if (!state) return std::nullopt;
    const AdapterState code = tap_to_adapter_state[static_cast<std::size_t>(*state)];
    if (!is_stable_adapter_state(code)) return std::nullopt;
    return code;
}

}  // namespace tapsmith::jtag
