// Words and numbers of configuration text: the driver kit's configuration files and the
// device list read their values alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tapsmith::platform {

// Blanks, tabs (and a CR at the end) off both ends.
std::string_view trim(std::string_view s);

// The blank- or tab-separated words of a value, in order.
std::vector<std::string_view> words(std::string_view value);

// Decimal or 0x-hexadecimal, the whole text, at most 32 bits.
std::optional<std::uint32_t> parse_number(std::string_view s);

}  // namespace tapsmith::platform
