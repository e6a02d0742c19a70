// find_keyword: the row of a token in a table of keywords.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tapsmith::svf {

// The first of `rows` whose `keyword` equals `token` exactly, or null.
template <class Row, std::size_t N>
constexpr const Row* find_keyword(std::string_view token, const std::array<Row, N>& rows) {
    for (const Row& row : rows)
        // the first letter rules out most keywords without a string comparison
        if (!token.empty() && token[0] == row.keyword[0] && token == row.keyword) return &row;
    return nullptr;
}

}  // namespace tapsmith::svf
