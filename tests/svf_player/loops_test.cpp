// LOOP, END_LOOP, USER_PROMPT and USER_QUERY: repetitions, the ESC loop's display, the
// operator's boxes, and the same statements for LF and CR LF line ends.
#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace tapsmith::testing {
namespace {

using Messages = std::vector<std::string>;

constexpr const char* unknown = "UNKNOWN COMMAND or KEYWORD";
constexpr const char* count_error = "LOOP COUNT value error, must be 1 <= x <= 2147483647";
constexpr const char* too_many = "TOO MANY nested LOOPS";
constexpr const char* no_loop = "END OF LOOP FOUND without previous LOOP COMMAND";

// XYZ, ABC and the like are no keywords: each time one is read as a statement it leaves an
// "UNKNOWN COMMAND or KEYWORD" line naming it.
long times_run(const std::vector<std::string>& report, const std::string& word) {
    long n = 0;
    for (const std::string& line : report)
        if (line.find("  " + word + " ") != std::string::npos && line.ends_with(unknown)) ++n;
    return n;
}

bool has_event(const RecordingHost& host, const std::string& event) {
    return std::find(host.events.begin(), host.events.end(), event) != host.events.end();
}

using LoopStatement = PlayerFixture;

TEST_F(LoopStatement, lf_and_cr_lf_files_run_the_same_statements) {
    struct Case {
        const char* program;  // written with LF, and again with CR LF
        Messages errors;
        long commands;
        int loop_top = -1;  // after the pass
    };
    const Case cases[] = {
        // the first statement of the body and the one after the loop both run
        {"!LOOP 3\nXYZ\n!END_LOOP\nABC\n", {unknown, unknown, unknown, unknown}, 8},
        // END_LOOP on the last line, its line feed the last byte of the file
        {"!LOOP 2\nXYZ\n!END_LOOP\n", {unknown, unknown}, 5},
        {"LOOP 2\nXYZ\nEND_LOOP\n", {unknown, unknown}, 5},
        {"!LOOP 2\nXYZ\n!END_LOOP", {unknown}, 2, 0},  // the last line unended: "END_LOO" is a comment
        {"!USER_QUERY\nXYZ\n", {unknown}, 2},
        {"!USER_PROMPT\nXYZ\n", {unknown}, 2},
        {"!USER_QUERY \"Ready?\" ignored\nXYZ\n", {unknown}, 2},
        {"!USER_PROMPT \"Ready?\nXYZ\n", {unknown}, 2},
        {"!END_LOOP\nXYZ\n", {no_loop, unknown}, 2},
        {"!LOOP 0\nXYZ\n!END_LOOP\n", {count_error, unknown}, 3},
    };
    for (const Case& c : cases) {
        for (const bool cr_lf : {false, true}) {
            const std::string program = cr_lf ? with_cr_lf(c.program) : c.program;
            SCOPED_TRACE(program);
            host.report.clear();
            write_program(program);
            syntax_pass();
            EXPECT_EQ(error_messages(host.report), c.errors);
            EXPECT_EQ(statistic(host.report, "Commands: "), c.commands);
            EXPECT_EQ(player->loop_top(), c.loop_top);
        }
    }
}

TEST_F(LoopStatement, counted_loops_repeat_in_both_passes_and_nest) {
    struct Case {
        const char* program;
        long body_runs;
    };
    const Case cases[] = {
        {"!LOOP 3\r\nXYZ\r\n!END_LOOP\r\n", 3},
        {"!LOOP 2\n!LOOP 3\nXYZ\n!END_LOOP\n!END_LOOP\n", 6},
        {"!loop 2\n  XYZ\n  !LOOP 3\n  !END_LOOP\n!END_LOOP\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        write_program(c.program);
        host.report.clear();
        syntax_pass();
        EXPECT_EQ(times_run(host.report, "XYZ"), c.body_runs);
        host.report.clear();
        execute_pass();
        EXPECT_EQ(times_run(host.report, "XYZ"), c.body_runs);
    }
}

TEST_F(LoopStatement, a_count_that_is_no_integer_from_1_runs_the_block_once) {
    for (const char* count : {"0", "-2", "TEN", "2147483648", "$FFFFFFFF", "1.5"}) {
        SCOPED_TRACE(count);
        host.report.clear();
        write_program(std::string("!LOOP ") + count + "\nXYZ\n!END_LOOP\n");
        syntax_pass();
        EXPECT_EQ(error_messages(host.report), (Messages{count_error, unknown}));
    }
}

// A LOOP past the 32nd open one is refused with an error line and its block runs once: its
// END_LOOP closes it, not the loop around it, so the enclosing loops keep their counts.
TEST_F(LoopStatement, a_loop_past_the_thirty_second_runs_once_and_leaves_the_outer_loops_alone) {
    const auto repeated = [](int n, const std::string& line) {
        std::string text;
        for (int i = 0; i < n; ++i) text += line;
        return text;
    };
    struct Case {
        const char* what;
        std::string program;
        Messages errors;
        long xyz_runs;
        long abc_runs;
        int loop_top = -1;  // after the pass
    };
    const Case cases[] = {
        {"33 loops of 1", repeated(33, "!LOOP 1\n") + "XYZ\n" + repeated(33, "!END_LOOP\n"), {too_many, unknown}, 1, 0},
        {"40 loops of 1",
         repeated(40, "!LOOP 1\n") + "XYZ\n" + repeated(40, "!END_LOOP\n"),
         {too_many, too_many, too_many, too_many, too_many, too_many, too_many, too_many, unknown},
         1,
         0},
        // the 32nd loop runs twice, the refused one inside it once per round
        {"a refused loop in a loop of 2",
         repeated(31, "!LOOP 1\n") + "!LOOP 2\n!LOOP 3\nXYZ\n!END_LOOP\nABC\n!END_LOOP\n" + repeated(31, "!END_LOOP\n"),
         {too_many, unknown, unknown, too_many, unknown, unknown},
         2,
         2},
        {"refused loops nested in each other",
         repeated(32, "!LOOP 1\n") + "!LOOP 4\n!LOOP TO_ESC\nXYZ\n!END_LOOP\n!END_LOOP\nABC\n" +
             repeated(32, "!END_LOOP\n") + "!END_LOOP\n",
         {too_many, too_many, unknown, unknown, no_loop},
         1,
         1},
        {"one END_LOOP short",
         repeated(34, "!LOOP 1\n") + "XYZ\n" + repeated(33, "!END_LOOP\n"),
         {too_many, too_many, unknown},
         1,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_program(c.program);
        host.report.clear();
        syntax_pass();
        EXPECT_EQ(error_messages(host.report), c.errors);
        EXPECT_EQ(times_run(host.report, "XYZ"), c.xyz_runs);
        EXPECT_EQ(times_run(host.report, "ABC"), c.abc_runs);
        EXPECT_EQ(player->loop_top(), c.loop_top);
        host.report.clear();
        execute_pass();
        EXPECT_EQ(times_run(host.report, "XYZ"), c.xyz_runs);
        EXPECT_EQ(times_run(host.report, "ABC"), c.abc_runs);
    }
}

TEST_F(LoopStatement, discarded_line_feeds_are_not_counted) {
    write_program("!LOOP 1\r\nXYZ\r\n!END_LOOP\r\n");
    syntax_pass();
    ASSERT_FALSE(host.report.empty());
    EXPECT_EQ(host.report[1], "Line   1  XYZ       UNKNOWN COMMAND or KEYWORD");
}

using EscLoop = PlayerFixture;

const char* const esc_program = "!LOOP TO_ESC\nXYZ\n!END_LOOP\nABC\n";

TEST_F(EscLoop, runs_with_the_looping_window_until_escape_in_either_window) {
    for (const bool in_looping_window : {true, false}) {
        SCOPED_TRACE(in_looping_window ? "ESC in the looping window" : "ESC in the main window");
        host = RecordingHost{};
        write_program(esc_program);
        bool display_on_during_loop = true;
        host.on_poll = [&] {
            // poll 1 follows LOOP TO_ESC; polls 2, 3, ... open each END_LOOP
            display_on_during_loop =
                display_on_during_loop && host.looping_window_shown && !host.progress_visible && host.busy;
            if (host.polls == 3) {
                if (in_looping_window) control.escape_looping();
                else control.escape_main();
            }
        };
        execute_pass();
        EXPECT_TRUE(display_on_during_loop);
        EXPECT_EQ(times_run(host.report, "XYZ"), 2);
        EXPECT_EQ(times_run(host.report, "ABC"), 1);
        EXPECT_EQ(host.events, (Messages{"status: in ESC loop ... hit ESC", "looping window shown",
                                         "status: Running ...       ", "looping window closed"}));
        EXPECT_FALSE(host.looping_window_shown);
        EXPECT_TRUE(host.progress_visible);
        EXPECT_FALSE(host.busy);
        EXPECT_FALSE(control.esc_loop_active);
        EXPECT_FALSE(control.looping_window_active);
    }
}

TEST_F(EscLoop, abort_stops_the_pass_and_ends_the_display) {
    std::string program = "!LOOP TO_ESC\n";
    for (int i = 0; i < 20; ++i) program += "XYZ\n";
    program += "!END_LOOP\nABC\n";
    write_program(program);
    // poll 2 is the pass loop's, at the 16th statement, in the middle of the block
    host.on_poll = [&] {
        if (host.polls == 2) control.request_abort();
    };
    execute_pass();
    EXPECT_EQ(times_run(host.report, "XYZ"), 15);
    EXPECT_EQ(times_run(host.report, "ABC"), 0);
    EXPECT_FALSE(has_event(host, "status: Running ...       "));
    EXPECT_TRUE(has_event(host, "looping window closed"));
    EXPECT_FALSE(host.looping_window_shown);
    EXPECT_TRUE(host.progress_visible);
    EXPECT_FALSE(host.busy);
    EXPECT_NE(std::find(host.report.begin(), host.report.end(), "*** USER ABORTED ***"), host.report.end());
    EXPECT_FALSE(control.esc_loop_active);
    EXPECT_FALSE(control.looping_window_active);
}

TEST_F(EscLoop, the_syntax_check_reads_the_block_once_and_shows_nothing) {
    write_program(esc_program);
    syntax_pass();
    EXPECT_EQ(times_run(host.report, "XYZ"), 1);
    EXPECT_EQ(times_run(host.report, "ABC"), 1);
    EXPECT_FALSE(has_event(host, "looping window shown"));
    EXPECT_FALSE(has_event(host, "status: in ESC loop ... hit ESC"));
    EXPECT_TRUE(host.progress_visible);
    EXPECT_FALSE(host.busy);
}

TEST_F(EscLoop, nested_in_a_counted_loop_ends_at_once_after_escape) {
    write_program("!LOOP 3\n!LOOP TO_ESC\nXYZ\n!END_LOOP\n!END_LOOP\n");
    host.on_poll = [&] { control.escape_looping(); };
    execute_pass();
    // each run of the outer block sets the flags again; ESC ends the inner loop after one run
    EXPECT_EQ(times_run(host.report, "XYZ"), 3);
    EXPECT_FALSE(host.looping_window_shown);
}

using UserQuery = PlayerFixture;

TEST_F(UserQuery, writes_the_answer_with_the_line_number) {
    std::string comments;
    for (int i = 0; i < 56; ++i) comments += "// comment\n";
    struct Case {
        bool yes;
        const char* line;
    };
    for (const Case& c :
         {Case{true, "Line 57 Is the board powered? = YES"}, Case{false, "Line 57 Is the board powered? = NO"}}) {
        for (const bool cr_lf : {false, true}) {
            SCOPED_TRACE(std::string(c.line) + (cr_lf ? " CR LF" : " LF"));
            host = RecordingHost{};
            const std::string program = comments + "!USER_QUERY \"Is the board powered?\"\nXYZ\n";
            write_program(cr_lf ? with_cr_lf(program) : program);
            host.answers = {c.yes};
            execute_pass();
            EXPECT_TRUE(has_event(host, "ask: User Query: Is the board powered?"));
            ASSERT_GE(host.report.size(), 3u);
            EXPECT_EQ(host.report[1], c.line);
            // the statement after the query runs whatever the answer
            EXPECT_EQ(times_run(host.report, "XYZ"), 1);
        }
    }
}

TEST_F(UserQuery, asks_nothing_in_the_syntax_check) {
    write_program("!USER_QUERY \"Go on?\"\n!USER_PROMPT \"Press OK\"\n");
    syntax_pass();
    EXPECT_FALSE(has_event(host, "ask: User Query: Go on?"));
    EXPECT_EQ(host.messages, Messages{});
    EXPECT_EQ(host.report, (Messages{"SYNTAX CHECK", "", "Commands: 2", "Lines:    1", "Errors:   0", ""}));
}

using UserPrompt = PlayerFixture;

TEST_F(UserPrompt, shows_the_quoted_text_as_written) {
    struct Case {
        const char* program;
        const char* text;
    };
    const Case cases[] = {
        {"!USER_PROMPT \"Insert the Board, then press OK\"\nXYZ\n", "Insert the Board, then press OK"},
        {"!user_prompt before \"it's \"after\nXYZ\n", "it's "},
        {"!USER_PROMPT \"\"\nXYZ\n", ""},
        {"!USER_PROMPT\nXYZ\n", ""},
        {"!USER_PROMPT no quotes\nXYZ\n", ""},
        {"!USER_PROMPT \"unclosed\nXYZ\n", "unclosed"},
    };
    for (const Case& c : cases) {
        for (const bool cr_lf : {false, true}) {
            const std::string program = cr_lf ? with_cr_lf(c.program) : c.program;
            SCOPED_TRACE(program);
            host = RecordingHost{};
            write_program(program);
            execute_pass();
            EXPECT_EQ(host.messages, Messages{c.text});
            EXPECT_EQ(times_run(host.report, "XYZ"), 1);
        }
    }
}

TEST_F(UserPrompt, reads_its_line_alike_in_both_passes) {
    // an empty pair of quotes leaves the rest of the line to the reader, in both passes
    write_program("!USER_PROMPT \"\" XYZ\r\nABC\r\n");
    syntax_pass();
    const Messages checked = host.report;
    host.report.clear();
    execute_pass();
    EXPECT_EQ(error_messages(host.report), error_messages(checked));
    EXPECT_EQ(times_run(host.report, "XYZ"), 1);
    EXPECT_EQ(statistic(host.report, "Lines:    "), statistic(checked, "Lines:    "));
    EXPECT_EQ(statistic(host.report, "Commands: "), statistic(checked, "Commands: "));
}

TEST_F(UserPrompt, keeps_a_bounded_text) {
    write_program("!USER_PROMPT \"" + std::string(5000, 'a') + "\"\nXYZ\n");
    execute_pass();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::string(4096, 'a'));
    EXPECT_EQ(times_run(host.report, "XYZ"), 1);
}

}  // namespace
}  // namespace tapsmith::testing
