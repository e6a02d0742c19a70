// RUNTEST parameters and number forms.
#pragma once

#include <cstdint>
#include <string_view>

#include "svf_player/tap_state.hpp"

namespace tapsmith::svf {

struct RuntestParameters {
    AdapterState run_state = adapter_rti;
    std::uint32_t run_count = 0;
    bool tck_clock = true;
    std::uint32_t min_time = 0;
    std::uint32_t max_time = 0;
    AdapterState end_state = adapter_rti;
};

// True when the whole token is a 32-bit signed integer (the integer form of read_number) or,
// failing that, a decimal floating-point number such as 1.0E-3.
bool is_runtest_number(std::string_view token);

// TCK pulses are handed to the adapter in pieces of at most this many.
inline constexpr std::uint32_t pulse_piece_size = 1501;

// How a run count is clocked out: `full` pieces of 1501 pulses while more than 1501 remain,
// then one last piece of `last` pulses (1 to 1501; 0 for a count of 0, which still makes
// one call).
struct PulsePieces {
    std::uint32_t full = 0;
    std::uint16_t last = 0;
};
PulsePieces pulse_pieces(std::uint32_t count);

}  // namespace tapsmith::svf
