// The pass frame's error lines: the number right-aligned to column 8, the command padded to
// column 20, and longer numbers and commands pushing the rest on.
#include <gtest/gtest.h>

#include <cstdint>

#include "pass/pass_frame.hpp"

namespace tapsmith::run {
namespace {

TEST(ErrorLine, prefix_aligns_numbers_and_messages) {
    struct Case {
        std::uint32_t line;
        const char* command;
        const char* prefix;
    };
    const Case cases[] = {
        {7, "SDR", "Line   7  SDR       "},  {9, "SDR", "Line   9  SDR       "},
        {10, "SDR", "Line  10  SDR       "}, {42, "FOO", "Line  42  FOO       "},
        {99, "X", "Line  99  X         "},   {100, "X", "Line 100  X         "},
        {1000, "X", "Line 1000  X        "}, {1234, "PIOMAP", "Line 1234  PIOMAP   "},
        {5, "", "Line   5            "},     {9, "USER_PROMPT", "Line   9  USER_PROMPT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(error_line_prefix("Line", c.line, c.command), c.prefix);
    }
}

}  // namespace
}  // namespace tapsmith::run
