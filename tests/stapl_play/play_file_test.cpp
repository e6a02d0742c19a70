// The texts of a run's .out file that need no adapter: a Boolean array in hex and the exit line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stapl_play/play_file.hpp"

namespace tapsmith::stapl_play {
namespace {

TEST(PlayFileTexts, a_boolean_array_is_shown_as_a_dollar_literal_writes_it) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bits;  // element k in bit k % 8 of byte k / 8
        std::uint32_t count;
        std::string hex;
    };
    const Case cases[] = {
        {"one element", {0x01}, 1, "1"},
        {"the last digit holds elements 3 to 0", {0x0A}, 4, "A"},
        {"a digit of one element on top", {0x3A}, 5, "1A"},
        {"bits above the count are not shown", {0xFF, 0xFF}, 10, "3FF"},
        {"an IDCODE", {0xCF, 0x31, 0x80, 0x0F}, 32, "0F8031CF"},
        {"no element", {0x00}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bits_as_hex(c.bits.data(), c.count), c.hex);
    }
}

TEST(PlayFileTexts, the_exit_line_has_the_standard_label_or_none) {
    EXPECT_EQ(exit_code_line(0), "Exit code 0: Success");
    EXPECT_EQ(exit_code_line(11), "Exit code 11: Verify failure");
    EXPECT_EQ(exit_code_line(17), "Exit code 17: Performing system test failure");
    EXPECT_EQ(exit_code_line(18), "Exit code 18");
    EXPECT_EQ(exit_code_line(-1), "Exit code -1");
}

}  // namespace
}  // namespace tapsmith::stapl_play
