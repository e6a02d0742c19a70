// The JAM/STAPL dialogs of tapsmith-cli: answers typed on a terminal, and no terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "cli/console_jam_dialogs.hpp"
#include "support/memory_stream.hpp"

namespace tapsmith::cli {
namespace {

const std::vector<std::string> names = {"ERASE", "PROGRAM", "VERIFY"};

// What the dialog wrote, and its answer.
template <typename Ask>
std::string asked(const std::string& input, bool terminal, Ask ask) {
    std::istringstream in(input);
    testing::MemoryStream out;
    ConsoleJamDialogs dialogs(in, out.file(), terminal);
    ask(dialogs);
    return out.text();
}

TEST(ConsoleJamDialogs, the_list_takes_enter_for_the_first_a_number_or_cancels) {
    struct Case {
        const char* input;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"\n", 0},          {"3\n", 2},       {"2\r\n", 1}, {"0\n", std::nullopt}, {"q\n", std::nullopt},
        {"", std::nullopt}, {"4\nx\n2\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<std::size_t> chosen;
        const auto out = asked(c.input, true, [&](ConsoleJamDialogs& d) { chosen = d.choose_action(names); });
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_NE(out.find("JAM / STAPL ACTIONS ...\n"), std::string::npos);
        EXPECT_NE(out.find("   1  ERASE\n   2  PROGRAM\n   3  VERIFY\n"), std::string::npos) << out;
    }
}

TEST(ConsoleJamDialogs, the_request_takes_the_typed_action_and_an_empty_line_cancels) {
    struct Case {
        const char* input;
        std::optional<std::string> typed;
    };
    const Case cases[] = {
        {"read_idcode\n", "read_idcode"}, {"ERASE\r\n", "ERASE"}, {"\n", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::optional<std::string> typed;
        const auto out = asked(c.input, true, [&](ConsoleJamDialogs& d) { typed = d.request_action(); });
        EXPECT_EQ(typed, c.typed);
        EXPECT_NE(out.find("ENTER THE ACTION IN THE FILE TO EXECUTE: "), std::string::npos);
    }
}

TEST(ConsoleJamDialogs, without_a_terminal_both_dialogs_cancel_and_say_why) {
    std::optional<std::size_t> chosen = 5;
    std::optional<std::string> typed = "x";
    const auto out = asked("1\nERASE\n", false, [&](ConsoleJamDialogs& d) {
        chosen = d.choose_action(names);
        typed = d.request_action();
    });
    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_EQ(typed, std::nullopt);
    EXPECT_EQ(out,
              "JAM / STAPL ACTIONS ...: the file has 3 actions and there is no terminal to choose on "
              "(use --action NAME); cancelled\n"
              "JAM / STAPL ACTION REQUEST: the file has no ACTION line and there is no terminal to ask on "
              "(use --action NAME); cancelled\n");
}

}  // namespace
}  // namespace tapsmith::cli
