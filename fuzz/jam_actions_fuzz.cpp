// Fuzz target: the JAM/STAPL action lister over arbitrary file contents. Every line it passes on
// is trimmed and begins with ACTI in any case, and its name lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jam/jam_runner.hpp"
#include "memory_file.hpp"

namespace {

bool starts_with_acti(std::string_view line) {
    static constexpr std::string_view prefix = "ACTI";
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = line[i] >= 'a' && line[i] <= 'z' ? static_cast<char>(line[i] - 32) : line[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::jam;
    static tapsmith::fuzzing::MemoryFile file;
    scan_action_lines(file.hold(data, size), [](std::string_view line, std::string_view name) {
        if (!starts_with_acti(line) || trim_blanks_and_controls(line) != line) std::abort();
        if (!name.empty() && line.find(name) == std::string_view::npos) std::abort();
        if (action_name_of(line) != name) std::abort();
    });
    return 0;
}
