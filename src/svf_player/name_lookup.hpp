// find_name: the index of a token in a table of names.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tapsmith::svf {

// The index of the first of `names` that equals `token` exactly, or nothing.
template <std::size_t N>
constexpr std::optional<std::size_t> find_name(std::string_view token,
                                               const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i)
        // the first letter rules out most names without a string comparison
        if (!token.empty() && token[0] == names[i][0] && token == names[i]) return i;
    return std::nullopt;
}

}  // namespace tapsmith::svf
