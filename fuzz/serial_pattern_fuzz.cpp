// Fuzz target: --serial-pattern's matcher. The input's first line is the pattern, the rest the
// serials, one a line: the pattern is compiled (or refused with a reason) and every serial
// matched, in time bounded by the serial's length (a stall is libFuzzer's timeout), the same
// answer twice, and serial_refusal agreeing with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "command_line/cli_options.hpp"
#include "command_line/serial_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::cli;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string pattern(input.substr(0, newline));
    input.remove_prefix(newline == std::string_view::npos ? input.size() : newline + 1);
    std::string why;
    const auto compiled = SerialPattern::compile(pattern, why);
    if (!compiled) {
        if (why.empty()) std::abort();
        return 0;
    }
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string serial(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        const bool matched = compiled->matches(serial);
        if (compiled->matches(serial) != matched) std::abort();
        const bool taken = serial.size() <= max_serial_length && serial.find('\0') == std::string::npos;
        if (!pattern.empty() && taken && serial_refusal(serial, pattern).has_value() == matched) std::abort();
    }
    return 0;
}
