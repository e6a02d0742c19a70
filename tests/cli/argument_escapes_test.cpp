// A refused command line quotes the argument it refuses: on one line, each control byte shown
// as \xHH, so that no escape sequence in an argument reaches the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/cli_options.hpp"

namespace tapsmith::cli {
namespace {

TEST(ArgumentEscapes, a_refusal_shows_the_arguments_control_bytes_escaped) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--bogus\n"}, "unknown option --bogus\\x0A"},
        {{"--tap", "1\x1b[2J"}, "invalid value for --tap: \"1\\x1B[2J\""},
        {{"a.svf", "b\x07.svf"}, "only one program file can be given"},
        // found by the command_line fuzz target: a lone "-" and a newline among the arguments
        {{"f.svf", "-\n", "", "--\x01", "", "", "\n"}, "unknown option -\\x0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(parse_command_line(c.args, run::RunOptions{}, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        for (const char ch : error) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << error;
    }
}

}  // namespace
}  // namespace tapsmith::cli
