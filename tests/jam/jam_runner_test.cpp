// The JAM/STAPL run: choice of the action, the player call, its output in the report, failures.
#include <gtest/gtest.h>

#include "jam_fixture.hpp"
#include "platform/io_error.hpp"
#include "platform/library_files.hpp"

namespace tapsmith::jam {
namespace {

using Lines = std::vector<std::string>;
using testing::separator;

const std::string one_action = "'Erase only\r\nACTION ERASE = DO_ERASE;\r\nPROCEDURE DO_ERASE;\r\nENDPROC;\r\n";
const std::string three_actions =
    "ACTION ERASE = DO_ERASE;\n"
    "ACTION PROGRAM \"Program and verify\" = DO_PROGRAM, DO_VERIFY OPTIONAL;\n"
    "  action VERIFY = DO_VERIFY;\n"
    "PROCEDURE DO_ERASE;\nENDPROC;\n";
const std::string no_action = "PROCEDURE MAIN;\nENDPROC;\n";

class JamRun : public testing::JamFixture {
protected:
    static Lines join(Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // The report lines from the first separator on.
    Lines from_separator() const {
        const auto at = std::find(host.report.begin(), host.report.end(), separator);
        return Lines(at, host.report.end());
    }
    // A path of exactly `length` characters in the test's folder, ending in `extension`.
    std::string path_of_length(std::size_t length, const std::string& extension) const {
        const std::string folder = dir_.string() + "/";
        EXPECT_LT(folder.size() + extension.size(), length);
        return folder + std::string(length - folder.size() - extension.size(), 'b') + extension;
    }
};

TEST_F(JamRun, one_action_runs_without_a_dialog_and_the_report_holds_both_files_in_order) {
    const auto file = write("board.jam", one_action);
    host.report = {"left from an earlier run"};
    host.opts.port = 12;
    host.opts.tck = run::choice_at<run::TckSpeed>(6);
    const auto result = run(file);
    EXPECT_EQ(result.outcome, JamOutcome::Ran);
    EXPECT_EQ(result.err_line_count, 0u);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(host.messages.empty());
    const Lines before_output = {"ACTION ERASE = DO_ERASE;", separator, "Running ... ERASE", "", separator};
    const Lines output = join(player_header(file, "ERASE", "USB 12 (port_char 60)", "850 Khz. (speed_index 7)"),
                              {"ACTION ERASE (line 2)", "  called  DO_ERASE", "Exit code 0: Success"});
    EXPECT_EQ(host.report, join(before_output, output));
}

TEST_F(JamRun, three_actions_are_offered_in_file_order_and_the_chosen_one_runs) {
    const auto file = write("board.jam", three_actions);
    dialogs.choice = 1;
    const auto result = run(file);
    EXPECT_EQ(result.outcome, JamOutcome::Ran);
    EXPECT_EQ(dialogs.calls, Lines{"choose: ERASE|PROGRAM|VERIFY"});
    EXPECT_EQ(
        Lines(host.report.begin(), host.report.begin() + 7),
        (Lines{"ACTION ERASE = DO_ERASE;", "ACTION PROGRAM \"Program and verify\" = DO_PROGRAM, DO_VERIFY OPTIONAL;",
               "action VERIFY = DO_VERIFY;", separator, "Running ... PROGRAM", "", separator}));
    const Lines tail(host.report.end() - 3, host.report.end());
    EXPECT_EQ(tail, (Lines{"  called  DO_PROGRAM", "  skipped DO_VERIFY (OPTIONAL)", "Exit code 0: Success"}));
}

TEST_F(JamRun, cancel_in_either_dialog_aborts_before_the_player_is_called) {
    struct Case {
        const char* name;
        std::string text;
        Lines calls;
        Lines report;
    };
    const Case cases[] = {
        {"three actions",
         three_actions,
         {"choose: ERASE|PROGRAM|VERIFY"},
         {"ACTION ERASE = DO_ERASE;", "ACTION PROGRAM \"Program and verify\" = DO_PROGRAM, DO_VERIFY OPTIONAL;",
          "action VERIFY = DO_VERIFY;", separator, "ABORTING!"}},
        {"no action", no_action, {"request"}, {separator, "ABORTING!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        const auto file = write("board.jam", c.text);
        EXPECT_EQ(run(file).outcome, JamOutcome::Aborted);
        EXPECT_EQ(dialogs.calls, c.calls);
        EXPECT_EQ(host.report, c.report);
        EXPECT_FALSE(exists("board.out"));
        EXPECT_FALSE(exists("board.err"));
    }
}

TEST_F(JamRun, no_action_line_asks_for_the_action_and_the_err_lines_come_before_the_separator) {
    const auto file = write("board.jam", no_action);
    dialogs.typed = "VERIFY";
    const auto result = run(file);
    EXPECT_EQ(result.outcome, JamOutcome::Ran);
    EXPECT_EQ(result.err_line_count, 1u);
    EXPECT_EQ(dialogs.calls, Lines{"request"});
    const Lines expected =
        join({separator, "Running ... VERIFY", "",
              "Action \"VERIFY\" is not defined in " + file + "; the file has no ACTION statement", separator},
             join(player_header(file, "VERIFY", "USB 0 (port_char 48)", "6 Mhz. (speed_index 1)"),
                  {"Exit code 1: Action not found"}));
    EXPECT_EQ(host.report, expected);
}

TEST_F(JamRun, a_missing_file_is_named_in_a_message_and_the_report_stays) {
    std::filesystem::create_directory(dir_ / "folder.jam");
    for (const std::string name : {"none.jam", "folder.jam"}) {
        SCOPED_TRACE(name);
        host.report = {"left from an earlier run"};
        host.messages.clear();
        EXPECT_EQ(run(path(name)).outcome, JamOutcome::FileMissing);
        EXPECT_EQ(host.messages, Lines{"No Such File Found: " + path(name)});
        EXPECT_EQ(host.report, Lines{"left from an earlier run"});
        EXPECT_TRUE(dialogs.calls.empty());
    }
}

TEST_F(JamRun, the_player_is_found_by_its_bare_name_beside_the_executable) {
    const auto file = write("board.jam", one_action);
    host.opts.file_name = file;
    JamRunner runner(host, dialogs);
    EXPECT_EQ(runner.do_jam_file().outcome, JamOutcome::Ran);
    EXPECT_EQ(host.report.back(), "Exit code 0: Success");
}

TEST_F(JamRun, a_missing_library_or_entry_point_stops_after_the_running_line) {
    struct Case {
        std::string library;
        const char* message;
        JamOutcome outcome;
    };
    const Case cases[] = {
        {"JAMPlayer_absent.so", "ERROR LOADING JAM PLAYER", JamOutcome::PlayerNotLoaded},
        {path("no_such_folder/" TAPSMITH_DESCRIBED_LIBRARY_FILE("JAMPlayer")), "ERROR LOADING JAM PLAYER",
         JamOutcome::PlayerNotLoaded},
        {TAPSMITH_JAM_PLAYER_WITHOUT_ENTRY, "JAM Player not found", JamOutcome::EntryPointMissing},
    };
    const auto file = write("board.jam", one_action);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        host.messages.clear();
        EXPECT_EQ(run(file, c.library).outcome, c.outcome);
        EXPECT_EQ(host.messages, Lines{c.message});
        EXPECT_EQ(host.report, (Lines{"ACTION ERASE = DO_ERASE;", separator, "Running ... ERASE", ""}));
        EXPECT_FALSE(exists("board.out"));
        EXPECT_FALSE(exists("board.err"));
    }
}

TEST_F(JamRun, a_board_without_extension_gets_board_out_and_board_err) {
    const auto file = write("board", one_action);
    EXPECT_EQ(run(file).outcome, JamOutcome::Ran);
    EXPECT_TRUE(exists("board.out"));
    EXPECT_TRUE(exists("board.err"));
    EXPECT_NE(
        std::find(host.report.begin(), host.report.end(), "Output: " + path("board.out") + ", " + path("board.err")),
        host.report.end());
}

TEST_F(JamRun, paths_longer_than_200_characters_are_refused_before_anything_runs) {
    struct Case {
        std::string jam;
        const char* message_start;
    };
    const Case cases[] = {
        {path_of_length(201, ".jam"), "The JAM file's path is longer than 200 characters"},
        {path_of_length(197, ""), "The path of the JAM Player's .out file is longer than 200 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jam);
        write(std::filesystem::path(c.jam).filename().string(), one_action);
        host.report = {"left from an earlier run"};
        host.messages.clear();
        EXPECT_EQ(run(c.jam).outcome, JamOutcome::Refused);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].rfind(c.message_start, 0), 0u) << host.messages[0];
        EXPECT_NE(host.messages[0].find(c.jam), std::string::npos);
        EXPECT_EQ(host.report, Lines{"left from an earlier run"});
        EXPECT_FALSE(exists(std::filesystem::path(jam::with_extension(c.jam, ".out")).filename().string()));
    }

    const auto fits = path_of_length(200, ".jam");
    write(std::filesystem::path(fits).filename().string(), one_action);
    host.messages.clear();
    EXPECT_EQ(run(fits).outcome, JamOutcome::Ran);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_NE(std::find(host.report.begin(), host.report.end(), "File:   " + fits), host.report.end());
}

TEST_F(JamRun, an_action_longer_than_200_characters_is_refused_and_200_are_passed_whole) {
    const auto file = write("board.jam", no_action);
    dialogs.typed = std::string(201, 'A');
    EXPECT_EQ(run(file).outcome, JamOutcome::Refused);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("The action name is longer than 200 characters", 0), 0u);
    EXPECT_EQ(host.report, Lines{separator});
    EXPECT_FALSE(exists("board.out"));

    dialogs.typed = std::string(200, 'A');
    host.messages.clear();
    EXPECT_EQ(run(file).outcome, JamOutcome::Ran);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_NE(std::find(host.report.begin(), host.report.end(), "Action: " + std::string(200, 'A')), host.report.end());
}

TEST_F(JamRun, unreadable_output_files_are_named_in_one_message_and_the_report_keeps_its_lines) {
    const auto file = write("board.jam", one_action);
    std::filesystem::create_directory(dir_ / "board.err");
    EXPECT_EQ(run(file).outcome, JamOutcome::OutputUnreadable);
    EXPECT_EQ(host.messages,
              Lines{"Cannot read the JAM Player's output: " + path("board.err") + ": a folder, not a regular file"});
    EXPECT_EQ(Lines(host.report.begin(), host.report.begin() + 5),
              (Lines{"ACTION ERASE = DO_ERASE;", separator, "Running ... ERASE", "", separator}));
    EXPECT_EQ(host.report.back(), "Exit code 0: Success");

    std::filesystem::remove(dir_ / "board.out");
    std::filesystem::create_directory(dir_ / "board.out");
    host.messages.clear();
    EXPECT_EQ(run(file).outcome, JamOutcome::OutputUnreadable);
    EXPECT_EQ(host.messages,
              Lines{"Cannot read the JAM Player's output: " + path("board.err") + ": a folder, not a regular file; " +
                    path("board.out") + ": a folder, not a regular file"});
    EXPECT_EQ(host.report, (Lines{"ACTION ERASE = DO_ERASE;", separator, "Running ... ERASE", "", separator}));
}

}  // namespace
}  // namespace tapsmith::jam
