// RUNTEST parameters and number forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "jtag/tap_state.hpp"

namespace tapsmith::svf {

using jtag::adapter_rti;
using jtag::AdapterState;

struct RuntestParameters {
    AdapterState run_state = adapter_rti;
    std::uint32_t run_count = 0;
    bool tck_clock = true;
    std::uint32_t min_time = 0;
    std::uint32_t max_time = 0;
    AdapterState end_state = adapter_rti;
    std::uint64_t min_time_us = 0;  // Full SVF: the least time in the run state
};

// A decimal floating-point number: an optional sign, digits with an optional fraction (at
// least one digit in all), an optional exponent. Values beyond the range of a double are
// not numbers.
std::optional<double> convert_float_token(std::string_view token);

// True when the whole token is a 32-bit signed integer (the integer form of read_number) or,
// failing that, a decimal floating-point number such as 1.0E-3.
bool is_runtest_number(std::string_view token);

}  // namespace tapsmith::svf
