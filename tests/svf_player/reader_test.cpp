// Reader tests: tokens, terminators, comments, "!" keywords, line counts, numbers, the log.
#include <gtest/gtest.h>

#include <fstream>

#include "player_fixture.hpp"

namespace tapsmith::svf {
namespace {

using testing::PlayerFixture;

class Reader : public PlayerFixture {
protected:
    // Opens `text` as the source, as a pass does at its start.
    void open(const std::string& text) {
        write_program(text);
        player->reader().open(host.opts.file_name);
    }
    struct Token {
        std::string text;
        bool result;
        bool ended;
    };
    std::vector<Token> all_tokens() {
        std::vector<Token> out;
        std::string t;
        while (!player->reader().at_end()) {
            const bool r = player->reader().read_token(t);
            out.push_back({t, r, player->reader().statement_ended()});
        }
        return out;
    }
    std::string joined_tokens() {
        std::string out;
        for (const auto& t : all_tokens()) out += "[" + t.text + (t.ended ? ";" : "") + "]";
        return out;
    }
};

TEST_F(Reader, splits_statements_into_tokens_by_the_eight_separators) {
    struct Case {
        const char* input;
        const char* tokens;
    };
    const Case cases[] = {
        {"SIR 8 TDI (a5);\n", "[SIR][8][TDI][][A5);][]"},  // ")" is no separator
        {"TDI(FF)", "[TDI][FF]"},                          // "(" is consumed; the last byte is never part of a token
        {"sdr\t16\rtdo;;x", "[SDR][16][TDO;][;][]"},
        {"RUNTEST 10 TCK!NOTE\n;", "[RUNTEST][10][TCK][NOTE][;]"},
        {"RUNTEST 10 TCK !NOTE\n;", "[RUNTEST][10][TCK][;]"},
        {"RUNTEST 10 TCK //NOTE\n;", "[RUNTEST][10][TCK][;]"},
        {"A/B C\n;", "[A][B][C][;]"},  // "/" that ends a token is only a terminator
        {"!LOOP 3\nSIR\n", "[LOOP][3][SIR]"},
        {"!loop 3\n.", "[LOOP][3][]"},
        {"!END;\n", "[END;][]"},
        {"! LOOP 3\nX;", "[X;]"},
        {"!LOOPS 3\nX;", "[X;]"},
        {"!ENDDR IDLE\nX;", "[X;]"},
        {"!_X 3\nX;", "[X;]"},
        // any other byte can be part of a token, but for the binary ones (binary_bytes_test.cpp)
        {"\x80\x0b\x0c\x1a\xff;\n", "[\x80\x0b\x0c\x1a\xff;][]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        open(c.input);
        EXPECT_EQ(joined_tokens(), c.tokens);
    }
}

TEST_F(Reader, counts_lines_but_not_a_line_feed_that_ends_a_token) {
    struct Case {
        const char* input;
        std::uint32_t lines;
    };
    const Case cases[] = {
        {"A;\nB;\nC;\n", 4},            // each ";" ends its token; the line feeds are skipped
        {"A\nB\n", 1},                  // a line feed that ends a token is not counted
        {"A\r\nB\r\n", 3},              // CR ends the token; the LF stays ahead and is counted
        {"/\n", 2},                     // a line holding only "/" is a comment line
        {"// comment without end", 2},  // a comment ending at the end of the source is counted
        {"!", 2},                       // "!" as the very last byte is an empty comment
        {"!\n", 2},
        {"X;\n!comment\n!LOOP 2\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        open(c.input);
        all_tokens();
        EXPECT_EQ(player->reader().line_number(), c.lines);
    }
}

TEST_F(Reader, end_of_source_rules) {
    std::string t = "unchanged";
    open("END");  // the last byte never becomes part of a token
    EXPECT_FALSE(player->reader().read_token(t));
    EXPECT_EQ(t, "EN");

    open("RUNTEST 100 TCK;");
    std::vector<Token> tokens = all_tokens();
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2].text, "TCK");
    EXPECT_FALSE(tokens[2].result);
    EXPECT_TRUE(tokens[2].ended);

    t = "unchanged";  // after the end: false, statement ended, token untouched
    player->reader().begin_statement();
    EXPECT_FALSE(player->reader().read_token(t));
    EXPECT_TRUE(player->reader().statement_ended());
    EXPECT_EQ(t, "unchanged");

    open("");
    EXPECT_TRUE(player->reader().at_end());
}

TEST_F(Reader, a_token_whose_line_feed_is_the_last_byte_is_complete) {
    open("!END_LOOP\n");
    std::string t;
    EXPECT_TRUE(player->reader().read_token(t));
    EXPECT_EQ(t, "END_LOOP");
    EXPECT_TRUE(player->reader().token_ended_by_line_feed());
    EXPECT_TRUE(player->reader().at_end());

    open("ENDDR IDLE\n");
    player->reader().read_token(t);
    EXPECT_TRUE(player->reader().read_token(t));
    EXPECT_EQ(t, "IDLE");

    open("!END_LOOP\r\n");  // CR LF: the CR ends the token, the LF is still ahead
    EXPECT_TRUE(player->reader().read_token(t));
    EXPECT_FALSE(player->reader().token_ended_by_line_feed());
    EXPECT_FALSE(player->reader().at_end());
}

TEST_F(Reader, an_endless_word_is_read_to_its_end_but_kept_short) {
    open(std::string(1'000'000, 'A') + " SIR;\n");
    std::string t;
    EXPECT_TRUE(player->reader().read_token(t));
    EXPECT_EQ(t.size(), max_token_length);
    EXPECT_TRUE(player->reader().read_token(t));
    EXPECT_EQ(t, "SIR");
}

TEST_F(Reader, enddr_idle_with_the_semicolon_on_the_next_line) {
    open("ENDDR IDLE\n;\n");
    std::string t;
    player->reader().read_token(t);
    player->reader().read_token(t);
    EXPECT_EQ(t, "IDLE");
    EXPECT_FALSE(player->reader().statement_ended());
    EXPECT_EQ(player->reader().line_number(), 1u);
    player->reader().read_token(t);
    EXPECT_EQ(t, "");
    EXPECT_TRUE(player->reader().statement_ended());
}

TEST_F(Reader, read_number_forms) {
    struct Case {
        const char* token;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"010", true, 10},
        {"$1F", true, 31},
        {"X1F", true, 31},
        {"0X1F", true, 31},
        {"-1", true, 4294967295u},
        {"+7", true, 7},
        {"2147483647", true, 2147483647u},
        {"-2147483648", true, 2147483648u},
        {"2147483648", false, 0},
        {"1.5", false, 0},
        {"$FFFFFFFF", true, 4294967295u},
        {"$100000000", false, 0},
        {"$", false, 0},
        {"-", false, 0},
        {"12A", false, 0},
        {"0X", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        open(std::string(c.token) + " ;");
        std::uint32_t value = 12345;
        EXPECT_EQ(player->reader().read_number(value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345u);
    }
    open(";");
    std::uint32_t value = 9;
    EXPECT_FALSE(player->reader().read_number(value));  // an empty token is no number
    EXPECT_EQ(value, 9u);
}

TEST_F(Reader, log_echoes_tokens_with_the_line_number_of_each_statement) {
    host.opts.logging = true;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    write_program("\n\n\n\n\n\n\n\n\n\n\nSIR 8 TDI (A5);\nFOO;\n");
    player->run_syntax_check();
    std::filesystem::current_path(cwd);
    std::ifstream log(dir_ / "scanhand.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("12: <SIR> <8> <TDI> "), std::string::npos) << text;
    EXPECT_NE(text.find("13: <FOO> \r\nLine: 13: UNKNOWN COMMAND or KEYWORD\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tapsmith::svf
