// Binary bytes in a token: which bytes count, where they are passed over (comments, the word
// after "!", hex values, the file's last byte), and the one error line that ends the pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/player_fixture.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

using Lines = std::vector<std::string>;

const std::string binary_line = std::string(svf::binary_file_message);

class BinaryBytes : public PlayerFixture {
protected:
    // Reads every token of `text` as a pass would; true when the reader met binary bytes.
    bool reads_binary(const std::string& text) {
        write_program(text);
        svf::Reader& reader = player->reader();
        reader.open(host.opts.file_name);
        std::string token;
        while (!reader.at_end()) {
            reader.read_token(token);
            // nothing of a binary token is ever handed out
            if (reader.met_binary()) {
                EXPECT_EQ(token, "");
            }
        }
        return reader.met_binary();
    }
    static std::string statistic(const Lines& report, const std::string& label) {
        for (const auto& line : report)
            if (line.rfind(label, 0) == 0) return line.substr(label.size());
        return "";
    }
};

TEST_F(BinaryBytes, nul_control_bytes_and_del_are_binary_in_a_token_and_nothing_else) {
    // Each byte inside a keyword. TAB, LF and CR separate tokens; VT, FF, SUB and the bytes
    // from 128 on are kept in the token, as text files hold them.
    for (int b = 0; b < 256; ++b) {
        const bool expected =
            (b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1A) || b == 0x7F;
        SCOPED_TRACE(b);
        EXPECT_EQ(reads_binary(std::string("SI") + static_cast<char>(b) + "R 8 TDI (00);\n"), expected);
        // at the first byte of a token and in the middle of a long one (beyond the bytes taken
        // from the read buffer at once)
        EXPECT_EQ(reads_binary(std::string("SIR 8 TDI (00);\n") + static_cast<char>(b) + "X;\n"), expected);
        EXPECT_EQ(reads_binary("SIR " + std::string(300'000, '8') + static_cast<char>(b) + "8 ;\n"), expected);
    }
}

TEST_F(BinaryBytes, comments_hex_values_and_the_last_byte_are_no_tokens) {
    const std::string nul(1, '\0');
    const char* const texts[] = {
        "// \x01\x02\xff comment\nSIR 8 TDI (00);\n", "! \x01\x7f comment\nSIR 8 TDI (00);\n",
        "!COMMENT\x01\x02 words\nSIR 8 TDI (00);\n",  // the word after "!" is no keyword: a comment
        "SIR 8 TDI (00);\x01",                        // the last byte of the file is never read as a token's
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(reads_binary(text));
    }
    // a hex value is no token: a NUL there is an invalid digit, as it always was
    EXPECT_EQ(syntax_errors("SIR 8 TDI (0" + nul + "0);\n"), Lines{"Line   1  SIR       Invalid SCAN DATA"});
}

TEST_F(BinaryBytes, one_error_line_at_the_binary_token_ends_the_pass) {
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string text;
        Lines errors;
        const char* commands;
    };
    const Case cases[] = {
        {"in a keyword",
         "SIR 8 TDI (01);\nS" + nul + "R 8 TDI (02);\nFOO;\n",
         {"Line   2            " + binary_line},
         "1"},
        {"in an operand",
         "SIR 8 TDI (01);\nRUNTEST 1" + nul + " TCK;\nFOO;\n",
         {"Line   2  RUNTEST   " + binary_line},
         "2"},
        // the handler meets the end of its statement and says so: that line is the binary one
        {"in a field keyword", "SDR 8 TDI (01) T\x01O (02);\nFOO;\n", {"Line   1  SDR       " + binary_line}, "1"},
        {"in a state name", "STATE \x02IDLE;\nFOO;\n", {"Line   1  STATE     " + binary_line}, "1"},
        {"after an error",
         "BAR;\n\n\x7f\x03;\n",
         {"Line   1  BAR       UNKNOWN COMMAND or KEYWORD", "Line   3            " + binary_line},
         "1"},
        {"a text file in UTF-16",
         std::string("S\0I\0R\0 \0"
                     "8\0;\0\n\0",
                     14),
         {"Line   1            " + binary_line},
         "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(syntax_errors(c.text), c.errors);
        EXPECT_EQ(statistic(host.report, "Errors:   "), std::to_string(c.errors.size()));
        EXPECT_EQ(statistic(host.report, "Commands: "), c.commands);
    }
}

TEST_F(BinaryBytes, the_statement_with_the_binary_token_does_nothing_in_the_execute_pass) {
    // Each file's first statement is carried out; the second holds the binary byte after
    // operands that would have done something on their own, and nothing of it reaches the
    // adapter; nothing after it is read.
    struct Case {
        const char* name;
        std::string second;
        bool full_svf;
    };
    const Case cases[] = {
        {"in the length", "SIR 8\x05 TDI (02);", false},
        {"after a whole field", "SDR 8 TDI (5A) T\x01O (00);", false},
        {"after a run count", "RUNTEST 100 \x01TCK;", false},
        {"after a run count, Full SVF", "RUNTEST 100 \x01TCK;", true},
        {"after a time, Full SVF", "RUNTEST 1.0E-3 SEC \x02;", true},
        {"in a state", "STATE \x02IDLE;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimEnvironment sim("device = plain ir=8 idcode=0x06E5E093\n");
        // a connection of its own, to this case's trace
        player.reset();
        adapter = std::make_unique<jtag_io::Adapter>(host, host);
        player = std::make_unique<svf::Player>(host, control, *adapter, clock);
        host.opts.device = run::Device::Corvex;
        host.opts.full_svf = c.full_svf;
        host.opts.runtest_unit = run::RuntestUnit::TckPulses;
        const std::string keyword = c.second.substr(0, c.second.find(' '));
        EXPECT_EQ(execute_errors("SIR 8 TDI (01);\n" + c.second + "\nSIR 8 TDI (03);\n"),
                  Lines{"Line   2  " + keyword + std::string(10 - keyword.size(), ' ') + binary_line});
        Lines moves;
        for (const std::string& call : sim.calls())
            if (call.rfind("scan", 0) == 0 || call.rfind("state_move", 0) == 0 || call.rfind("idle", 0) == 0 ||
                call.rfind("pulse", 0) == 0)
                moves.push_back(call);
        EXPECT_EQ(moves, Lines{"scan_out kind=0 count=8 state=1"});  // the first SIR's alone
    }

    // the next pass reads a good file as always
    host.report.clear();
    write_program("SIR 8 TDI (01);\n");
    syntax_pass();
    EXPECT_EQ(error_lines(), Lines{});
}

TEST_F(BinaryBytes, the_log_holds_no_byte_of_the_binary_token) {
    host.opts.logging = true;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    write_program("SIR 8 TDI (01);\nQQ\x01\x02QQ;\n");
    player->run_syntax_check();
    std::filesystem::current_path(cwd);
    std::ifstream log(dir_ / "scanhand.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("QQ"), std::string::npos) << text;
    EXPECT_NE(text.find("Line: 2: " + binary_line), std::string::npos) << text;
}

}  // namespace
}  // namespace tapsmith::testing
