// What every reader of a configuration text owes its caller when it refuses one: a message
// that names the file and the line, on one line with no control byte (it is shown on a
// terminal as it stands).
#pragma once

#include <cstdlib>
#include <string>

namespace tapsmith::fuzzing {

inline constexpr const char* config_source = "fuzz.conf";

inline void check_refusal(const std::string& error) {
    if (error.rfind(std::string(config_source) + " line ", 0) != 0) std::abort();
    for (const char c : error)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
}

}  // namespace tapsmith::fuzzing
