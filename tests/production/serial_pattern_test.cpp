// --serial-pattern's matcher: whole matches of the patterns it takes, the patterns it refuses,
// and serials and patterns that would make a backtracking matcher recurse or take exponential
// time.
#include <gtest/gtest.h>

#include <string>

#include "command_line/cli_options.hpp"
#include "command_line/serial_pattern.hpp"

namespace tapsmith::cli {
namespace {

TEST(SerialPattern, matches_the_whole_serial_as_ecmascript_would) {
    struct Case {
        const char* pattern;
        std::string serial;
        bool matches;
    };
    const Case cases[] = {
        {"SN-[0-9]{5}", "SN-00417", true},
        {"SN-[0-9]{5}", "SN-0041", false},
        {"SN-[0-9]{5}", "SN-004170", false},
        {"SN-[0-9]{5}", "xSN-00417", false},
        {"SN-[0-9]+", "SN-", false},
        {"SN-[0-9]+", "SN-1", true},
        {"SN-\\d{2,3}", "SN-12", true},
        {"SN-\\d{2,3}", "SN-1234", false},
        {"SN-\\d{2,}", "SN-123456", true},
        {"a.c", "abc", true},
        {"a.c", "a\nc", false},
        {"a\\.c", "abc", false},
        {"a\\.c", "a.c", true},
        {"[^a-f]x", "gx", true},
        {"[^a-f]x", "cx", false},
        {"[a\\-z]", "-", true},
        {"[-a]", "-", true},
        {"[a-]", "b", false},
        {"[\\w]+", "ab_9", true},
        {"\\W", "a", false},
        {"\\s\\S", " x", true},
        {"(ab)*", "", true},
        {"(ab)*", "abab", true},
        {"(ab)*", "aba", false},
        {"(?:ab|cd)+e?", "abcdab", true},
        {"(?:ab|cd)+e?", "abcde", true},
        {"(?:ab|cd)+e?", "abce", false},
        {"ab|cd", "cd", true},
        {"ab|cd", "abcd", false},
        {"^SN\\d$", "SN4", true},
        {"a^b", "ab", false},
        {"colou?r", "color", true},
        {"colou?r", "colouur", false},
        {"x*?y+?", "xxy", true},
        {"[]", "", false},
        {"\\x41B", "AB", true},
        {"(a*)*b", "aaab", true},
        {"", "", true},
        {"", "a", false},
        // the two that stalled or crashed a backtracking matcher
        {"(a+)+$", std::string(31, 'a') + "!", false},
        {"(a+)+$", std::string(31, 'a'), true},
        {"(a|a)*(a|a)*b", std::string(200, 'a'), false},
        {"SN-[0-9]+", "SN-" + std::string(253, '7'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " against \"" + c.serial.substr(0, 40) + "\"");
        std::string why;
        const auto pattern = SerialPattern::compile(c.pattern, why);
        ASSERT_TRUE(pattern) << why;
        EXPECT_EQ(pattern->matches(c.serial), c.matches);
        if (*c.pattern != '\0') {  // "" is no pattern
            EXPECT_EQ(!serial_refusal(c.serial, c.pattern), c.matches);
        }
    }
}

TEST(SerialPattern, refuses_what_it_does_not_take_and_says_what) {
    struct Case {
        std::string pattern;
        const char* why;
    };
    const Case cases[] = {
        {"(a)\\1", "escape \\1 is not taken"},
        {"a(?=b)", "look-arounds"},
        {"a(?!b)", "look-arounds"},
        {"\\bSN", "word boundaries"},
        {"a**", "nothing to repeat"},
        {"*a", "nothing to repeat"},
        {"a{3", "without its '}'"},
        {"a{,3}", "without its number"},
        {"a{3,2}", "n below m"},
        {"a{256}", "above 255"},
        {"(ab", "without its ')'"},
        {"ab)", "without its '('"},
        {"[ab", "without its ']'"},
        {"[z-a]", "out of order"},
        {"[\\d-z]", "class at one end"},
        {"ab\\", "at the end"},
        {"\\x4", "hexadecimal"},
        {"\\q", "escape \\q is not taken"},
        {std::string(40, '(') + "a" + std::string(40, ')'), "nested deeper than 32"},
        {std::string(1025, 'a'), "longer than 1024"},
        {"((a{255}){255}){255}", "more than 8192 steps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40));
        std::string why;
        EXPECT_FALSE(SerialPattern::compile(c.pattern, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        std::string error;
        EXPECT_FALSE(parse_command_line({"--serial", "S", "--serial-pattern", c.pattern, "b.svf"}, {}, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(SerialPattern, serials_too_long_or_holding_a_nul_are_refused_with_or_without_a_pattern) {
    struct Case {
        std::string serial;
        const char* pattern;
        const char* why;  // nullptr: taken
    };
    const Case cases[] = {
        {std::string(256, '7'), "", nullptr},
        {std::string(257, '7'), "", "longer than 256 bytes"},
        {"SN-" + std::string(50000, '7'), "SN-[0-9]+", "longer than 256 bytes"},
        {std::string("SN-1\0x", 6), "", "NUL"},
        {std::string("SN-1\0x", 6), "SN-.*", "NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial.substr(0, 40));
        const auto why = serial_refusal(c.serial, c.pattern);
        if (c.why == nullptr) {
            EXPECT_FALSE(why) << *why;
        } else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.why), std::string::npos) << *why;
        }
    }
}

}  // namespace
}  // namespace tapsmith::cli
