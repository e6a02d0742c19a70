// Action lines: which lines of a JAM/STAPL file are action lines and the names they give;
// the player's output file names, port and speed arguments.
#include <gtest/gtest.h>

#include "jam_fixture.hpp"

namespace tapsmith::jam {
namespace {

using Lines = std::vector<std::string>;

class ActionLines : public testing::JamFixture {
protected:
    // The (trimmed line, name) pairs of the file holding `text`.
    std::vector<std::pair<std::string, std::string>> scan(const std::string& text) {
        std::vector<std::pair<std::string, std::string>> found;
        scan_action_lines(write("program.jam", text),
                          [&](std::string_view line, std::string_view name) { found.emplace_back(line, name); });
        return found;
    }
};

TEST_F(ActionLines, first_four_characters_decide_and_the_name_follows_the_seventh) {
    struct Case {
        std::string line;
        bool action;
        std::string trimmed;
        std::string name;
    };
    const Case cases[] = {
        {"  action  VERIFY_ALL = DO_VERIFY;", true, "action  VERIFY_ALL = DO_VERIFY;", "VERIFY_ALL"},
        {"ACTION\tERASE\t\"Erase the device\" = DO_ERASE;", true, "ACTION\tERASE\t\"Erase the device\" = DO_ERASE;",
         "ERASE"},
        {"ACTIVE = 1;", true, "ACTIVE = 1;", "="},
        {"ACTIONTYPE = ACTION_NONE;", true, "ACTIONTYPE = ACTION_NONE;", "TYPE"},
        {"\x01\t ACTION Program \x02\x7f", true, "ACTION Program", "Program"},
        {"ACTION X\tY", true, "ACTION X\tY", "X"},
        {"ACTION \t \tLAST", true, "ACTION \t \tLAST", "LAST"},
        {"ACTION", true, "ACTION", ""},
        {"acti", true, "acti", ""},
        {"ACTION =", true, "ACTION =", "="},
        {"ACT", false, "", ""},
        {"ACT I", false, "", ""},
        {"AC\tTION X", false, "", ""},
        {"'ACTION X = Y;", false, "", ""},
        {"NOTE \"ACTION\" \"x\";", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto found = scan("NOTE \"CREATOR\" \"test\";\n" + c.line + "\nPROCEDURE DO_ERASE;\n");
        if (!c.action) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, c.trimmed);
        EXPECT_EQ(found[0].second, c.name);
    }
}

TEST_F(ActionLines, lf_cr_lf_and_cr_all_end_a_line_and_the_last_needs_no_line_end) {
    const auto found = scan("ACTION A = P;\r\nACTION B = P;\rACTION C = P;\n\n\r\nACTION D = P;");
    Lines names;
    for (const auto& f : found) names.push_back(f.second);
    EXPECT_EQ(names, (Lines{"A", "B", "C", "D"}));
}

TEST(PlayerArguments, output_names_replace_the_last_extension_of_the_file_name_or_append_it) {
    struct Case {
        const char* jam;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"board.jam", "board.out", "board.err"},
        {"board", "board.out", "board.err"},
        {"/work/boards/board.jam", "/work/boards/board.out", "/work/boards/board.err"},
        {"boards.v2/board", "boards.v2/board.out", "boards.v2/board.err"},
        {"../board.tar.STP", "../board.tar.out", "../board.tar.err"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jam);
        EXPECT_EQ(with_extension(c.jam, ".out"), c.out);
        EXPECT_EQ(with_extension(c.jam, ".err"), c.err);
    }
}

TEST(PlayerArguments, ports_give_the_characters_0_to_9_then_colon_to_question_mark) {
    const std::string expected = "0123456789:;<=>?";
    for (int port = 0; port < 16; ++port) {
        SCOPED_TRACE(port);
        EXPECT_EQ(port_char_for(port), expected[static_cast<std::size_t>(port)]);
    }
    EXPECT_EQ(port_char_for(12), 60);
    EXPECT_EQ(speed_index_for(run::TckSpeed::Mhz6), 1);
    EXPECT_EQ(speed_index_for(run::TckSpeed::Khz850), 7);
    EXPECT_EQ(speed_index_for(run::TckSpeed::Khz1), 8);
    EXPECT_EQ(speed_index_for(run::TckSpeed::None), 0);
}

}  // namespace
}  // namespace tapsmith::jam
