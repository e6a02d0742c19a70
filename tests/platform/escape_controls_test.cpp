// escape_controls: what a name may hold, made safe to show on a terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_words.hpp"

namespace tapsmith::platform {
namespace {

TEST(EscapeControls, shows_each_control_byte_as_hex_and_leaves_the_rest) {
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"left", "left"},
        {"", ""},
        {"x\x1b[2Jy", "x\\x1B[2Jy"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"del\x7f", "del\\x7F"},
        {"caf\xc3\xa9 \\x41", "caf\xc3\xa9 \\x41"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_controls(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace tapsmith::platform
