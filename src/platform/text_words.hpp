// Words and numbers of configuration text: the driver kit's configuration files and the
// device list read their values alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::platform {

// Blanks, tabs (and a CR at the end) off both ends.
std::string_view trim(std::string_view s);

// The blank- or tab-separated words of a value, in order.
std::vector<std::string_view> words(std::string_view value);

// `s` as it may be shown on a terminal: each control byte (below 0x20, and 0x7F) as \xHH, so
// that no escape sequence written into a name reaches the terminal.
std::string escape_controls(std::string_view s);

// Decimal or 0x-hexadecimal, the whole text, at most 32 bits.
std::optional<std::uint32_t> parse_number(std::string_view s);

}  // namespace tapsmith::platform
