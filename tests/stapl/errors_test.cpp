// Faulty programs: each error with the line it is on, at reading or while running; Abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stapl_fakes.hpp"

namespace tapsmith::stapl {
namespace {

using testing::play;
using testing::stapl_main;

struct ErrorCase {
    const char* name;
    std::string program;
    bool at_reading;  // the file does not load; else the run fails
    std::uint32_t line;
    std::string text;  // a part of the message
    const char* action = "";
};

TEST(StaplErrors, each_error_names_its_line_and_what_was_wrong) {
    const std::vector<ErrorCase> table = {
        {"syntax", stapl_main("INTEGER x = 1;\nINTEGER y = ;"), true, 5, "an expression expected"},
        {"unknown statement", stapl_main("FROB 3;"), true, 4, "unknown statement 'FROB'"},
        {"missing THEN", stapl_main("INTEGER x;\nIF x == 1 PRINT x;"), true, 5, "THEN expected"},
        {"a string left open", stapl_main("PRINT \"open;\nPRINT 1;"), true, 4, "closing quote"},
        {"no semicolon at the end", "INTEGER x = 1;\nPRINT x", true, 2, "without its ';'"},
        {"VECTOR is refused", stapl_main("VECTOR 1, 2;"), true, 4, "VECTOR drives parallel pins"},
        {"VMAP is refused", "VMAP \"a\", \"b\";\n", true, 1, "VMAP drives parallel pins"},
        {"NEXT without FOR", stapl_main("INTEGER i;\nNEXT i;"), false, 5, "NEXT I without its FOR"},
        {"NEXT of a loop that ended", stapl_main("INTEGER i;\nFOR i = 1 TO 1;\nNEXT i;\nNEXT i;"), false, 7,
         "NEXT I without its FOR"},
        {"FOR without NEXT to skip to", stapl_main("INTEGER i;\nFOR i = 2 TO 1;"), false, 5, "FOR without its NEXT"},
        {"GOTO to no label", stapl_main("GOTO NOWHERE;"), true, 4, "the label 'NOWHERE' is not there"},
        {"CALL of no procedure", stapl_main("CALL NOBODY;"), true, 4, "unknown procedure 'NOBODY'"},
        {"an action of an unknown procedure", "ACTION A = MISSING;\n", true, 1, "unknown procedure 'MISSING'"},
        {"a name of two kinds", stapl_main("INTEGER x;\nBOOLEAN x[3];"), true, 5, "two different kinds"},
        {"a scan that would end in a shift state", stapl_main("DRSTOP DRSHIFT;"), true, 4,
         "RESET, IDLE, DRPAUSE or IRPAUSE only"},
        {"a wait in an unstable state", stapl_main("WAIT DREXIT1, 5 CYCLES;"), true, 4,
         "RESET, IDLE, DRPAUSE or IRPAUSE only"},
        {"an unknown state", stapl_main("STATE NOWHERE;"), true, 4, "'NOWHERE' is not a JTAG state"},
        {"RLC is refused", "BOOLEAN a[8] = RLC 00;\n", true, 1, "RLC"},
        {"an expression too deep", stapl_main("PRINT " + std::string(300, '(') + "1" + std::string(300, ')') + ";"),
         true, 4, "nested too deeply"},
        {"IF nested too deeply", stapl_main([] {
             std::string nested;
             for (int i = 0; i < 300; ++i) nested += "IF 1 THEN ";
             return nested + "PRINT 1;";
         }()),
         true, 4, "nested too deeply"},
        {"undefined name", stapl_main("INTEGER x = 1;\nPRINT y + x;"), false, 5, "undefined name Y"},
        {"assigned without a declaration", stapl_main("y = 2;"), false, 4, "undefined name Y"},
        {"used before its declaration", stapl_main("x = 2;\nINTEGER x;"), false, 4, "undefined name X"},
        {"index out of range", stapl_main("BOOLEAN a[4];\na[4] = 1;"), false, 5,
         "index out of range: A[4] of an array of 4"},
        {"slice out of range", stapl_main("BOOLEAN a[4];\nPRINT INT(a[5..0]);"), false, 5, "index out of range"},
        {"negative index", stapl_main("INTEGER v[2];\nPRINT v[-1];"), false, 5, "index out of range: V[-1]"},
        {"division by zero", stapl_main("INTEGER z = 0;\nPRINT 1 / z;"), false, 5, "division by zero"},
        {"remainder by zero", stapl_main("INTEGER z = 0;\nPRINT 1 % z;"), false, 5, "division by zero"},
        {"stack depth exceeded", stapl_main("L: PUSH 1;\nGOTO L;"), false, 4, "stack depth exceeded"},
        {"loop depth exceeded", stapl_main([] {
             std::string loops = "INTEGER i;\n";
             for (int k = 0; k < 300; ++k) loops += "FOR i = 1 TO 2;\n";
             for (int k = 0; k < 300; ++k) loops += "NEXT i;\n";
             return loops;
         }()),
         false, 261, "loop depth exceeded"},
        {"POP from an empty stack", stapl_main("INTEGER x;\nPOP x;"), false, 5, "POP from an empty stack"},
        {"call depth exceeded", "R: CALL R;\n", false, 1, "call depth exceeded"},
        {"STAPL recursion exceeds the call depth", "ACTION A = P;\nPROCEDURE P;\nCALL P;\nENDPROC;\n", false, 3,
         "call depth exceeded"},
        {"RETURN without CALL", "INTEGER x;\nRETURN;\n", false, 2, "RETURN without a CALL"},
        {"an array too large", stapl_main("BOOLEAN big[100000000];"), false, 4, "sizes run from 1 to"},
        {"an array of no elements", stapl_main("INTEGER n = 0;\nINTEGER v[n];"), false, 5, "of 0 elements"},
        {"INT of more than 32 bits", stapl_main("BOOLEAN a[40];\nPRINT INT(a[]);"), false, 5, "INT of 40 bits"},
        {"scan data shorter than the scan", stapl_main("DRSCAN 8, $F;"), false, 4, "holds 4 bits, the scan 8"},
        {"capture into a shorter array", stapl_main("BOOLEAN c[4];\nDRSCAN 8, $FF, CAPTURE c[];"), false, 5,
         "CAPTURE into 4 bits"},
        {"a negative wait", stapl_main("WAIT -1 USEC;"), false, 4, "negative"},
        {"an unknown action", "ACTION A = P;\nPROCEDURE P;\nENDPROC;\n", false, 0, "no action NOPE", "NOPE"},
    };
    for (const ErrorCase& c : table) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.action = c.action;
        const testing::Played p = play(c.program, options);
        if (c.at_reading) {
            ASSERT_NE(p.load_error, "");
            EXPECT_EQ(p.load_error.substr(0, p.load_error.find(':')), std::to_string(c.line)) << p.load_error;
            EXPECT_NE(p.load_error.find(c.text), std::string::npos) << p.load_error;
            continue;
        }
        ASSERT_EQ(p.load_error, "");
        ASSERT_EQ(p.result.outcome, RunResult::Outcome::Failed) << testing::ending(p.result);
        ASSERT_TRUE(p.result.error.has_value());
        EXPECT_EQ(p.result.error->line, c.line) << p.result.error->text;
        EXPECT_NE(p.result.error->text.find(c.text), std::string::npos) << p.result.error->text;
    }
}

TEST(StaplErrors, total_array_memory_is_bounded) {
    Limits limits;
    limits.max_array_bytes = 1000;
    // Each array alone fits; together they do not. A declaration run again replaces its array.
    const std::string program = stapl_main(
        "INTEGER i;\nFOR i = 1 TO 3;\nBOOLEAN a[6000];\nNEXT i;\nBOOLEAN b[1600];\nPRINT \"fits\";\n"
        "INTEGER c[100];");
    const testing::Played p = play(program, {}, nullptr, nullptr, limits);
    ASSERT_EQ(p.load_error, "");
    ASSERT_EQ(p.out.size(), 2u);
    EXPECT_EQ(p.out[0], "fits");
    ASSERT_TRUE(p.result.error.has_value());
    EXPECT_EQ(p.result.error->line, 10u);
    EXPECT_NE(p.result.error->text.find("more than 1000 bytes"), std::string::npos) << p.result.error->text;
}

TEST(StaplErrors, a_statement_longer_than_the_limit_is_refused) {
    Limits limits;
    limits.max_statement_bytes = 64;
    const testing::Played p =
        play("INTEGER x = 1;\nPRINT \"" + std::string(100, 'x') + "\";\n", {}, nullptr, nullptr, limits);
    EXPECT_EQ(p.load_error.substr(0, 2), "2:");
    EXPECT_NE(p.load_error.find("longer than 64 bytes"), std::string::npos) << p.load_error;
}

TEST(StaplErrors, an_adapter_failure_ends_the_run_with_its_message) {
    testing::RecordingPort port;
    port.fail_at = 2;
    const testing::Played p = play(stapl_main("STATE RESET;\nSTATE IDLE;\nPRINT \"never\";"), {}, &port);
    ASSERT_TRUE(p.result.error.has_value());
    EXPECT_EQ(p.result.error->line, 5u);
    EXPECT_EQ(p.result.error->text, "the adapter: cable unplugged");
    EXPECT_EQ(p.out.size(), 1u);  // the ending only
}

// Endless loops of each kind end only by the Abort poll.
TEST(StaplErrors, abort_stops_an_endless_loop) {
    const char* programs[] = {
        "L: GOTO L;\n",
        "INTEGER i;\nFOR i = 0 TO 1 STEP 0;\nNEXT i;\n",
        "INTEGER i;\nFOR i = 0 TO 1;\ni = 0;\nNEXT i;\n",
        "L: STATE IDLE;\nGOTO L;\n",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        testing::RecordingHost host;
        host.abort_after = 5;
        const testing::Played p = play(program, {}, nullptr, &host);
        ASSERT_EQ(p.load_error, "");
        EXPECT_EQ(p.result.outcome, RunResult::Outcome::Aborted);
        EXPECT_EQ(host.polls, 6);
    }
}

TEST(StaplErrors, a_program_runs_again_from_fresh_variables) {
    Player player;
    Diagnostic error;
    ASSERT_TRUE(player.load(stapl_main("INTEGER n = 1;\nPUSH n;\nn = n + 1;\nPRINT n;"), error));
    for (int round = 0; round < 2; ++round) {
        testing::RecordingPort port;
        testing::RecordingHost host;
        const RunResult r = player.run({}, port, host);
        EXPECT_EQ(r.outcome, RunResult::Outcome::Exited);
        EXPECT_EQ(host.out, std::vector<std::string>{"2"});
    }
}

}  // namespace
}  // namespace tapsmith::stapl
