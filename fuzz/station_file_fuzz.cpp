// Fuzz target: the station file's reader over arbitrary text. What it takes keeps the station's
// bounds: at least one and at most max_station_slots slots, each named, no two names alike
// ignoring case, a timeout above 0; what it refuses says why.
#include <strings.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "production/station_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::cli;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto station = parse_station_file(text, error);
    if (!station) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (station->slots.empty() || station->slots.size() > max_station_slots) std::abort();
    if (!(station->timeout_s > 0) || !std::isfinite(station->timeout_s)) std::abort();
    for (std::size_t a = 0; a < station->slots.size(); ++a) {
        if (station->slots[a].name.empty()) std::abort();
        for (std::size_t b = a + 1; b < station->slots.size(); ++b)
            if (::strcasecmp(station->slots[a].name.c_str(), station->slots[b].name.c_str()) == 0) std::abort();
    }
    return 0;
}
