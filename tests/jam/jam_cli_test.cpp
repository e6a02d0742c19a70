// tapsmith-cli --type jam: the run without a window, its dialogs without a terminal, exit status.
#include <gtest/gtest.h>

#include <cstring>

#include "jam_fixture.hpp"
#include "run_command.hpp"

namespace tapsmith::jam {
namespace {

using testing::run_command;

const std::string three_actions =
    "ACTION ERASE = DO_ERASE;\r\nACTION PROGRAM = DO_PROGRAM;\r\nACTION VERIFY = DO_VERIFY;\r\n"
    "PROCEDURE DO_ERASE;\r\nENDPROC;\r\nPROCEDURE DO_PROGRAM;\r\nENDPROC;\r\nPROCEDURE DO_VERIFY;\r\n"
    "PRINT \"verified\";\r\nENDPROC;\r\n";
// One action whose procedure prints a line.
const std::string one_action = "ACTION ERASE = DO_ERASE;\nPROCEDURE DO_ERASE;\nPRINT \"erased\";\nENDPROC;\n";

class JamCli : public testing::JamFixture {
protected:
    JamCli() { write("settings.ini", ""); }
    // Runs tapsmith-cli in the test's folder; standard input is a pipe, never a terminal.
    testing::CommandResult cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), {"--settings", path("settings.ini")});
        return run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", args, dir_.string(), "", env);
    }
};

TEST_F(JamCli, one_action_runs_and_the_report_goes_to_standard_output) {
    write("board.jam", one_action);
    const auto r = cli({"--type", "jam", "--port", "USB 12", "--tck", "850 Khz.", "board.jam"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "ACTION ERASE = DO_ERASE;\n------------------------------\nRunning ... ERASE\n\n"
              "------------------------------\n"
              "erased\nExit code 0: Success\n");
}

TEST_F(JamCli, exit_status_follows_the_choice_and_the_err_file) {
    write("board.jam", three_actions);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_end;
        const char* err_part;
    };
    const Case cases[] = {
        {{"--type", "jam", "board.jam"}, 1, "------------------------------\nABORTING!\n", "use --action NAME"},
        {{"--type", "jam", "--action", "VERIFY", "board.jam"}, 0, "verified\nExit code 0: Success\n", ""},
        {{"--type", "jam", "--action", "BLANK_CHECK", "board.jam"},
         2,
         "the file has no action BLANK_CHECK: its actions are ERASE, PROGRAM, VERIFY\n"
         "------------------------------\nNot played: the request was refused\n",
         ""},
        {{"--type", "jam", "none.jam"}, 2, "", "No Such File Found: none.jam\n"},
        {{"--type", "jam", "--action", std::string(201, 'A'), "board.jam"},
         2,
         "------------------------------\n",
         "The action name is longer than 200 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        const auto r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        ASSERT_GE(r.out.size(), std::strlen(c.out_end));
        EXPECT_EQ(r.out.substr(r.out.size() - std::strlen(c.out_end)), c.out_end);
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
}

TEST_F(JamCli, the_player_beside_the_executable_comes_before_ld_library_path) {
    write("board.jam", one_action);
    const std::string other_player_folder =
        std::filesystem::path(TAPSMITH_JAM_PLAYER_WITHOUT_ENTRY).parent_path().string();
    const auto r = cli({"--type", "jam", "board.jam"}, {"LD_LIBRARY_PATH=" + other_player_folder});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(JamCli, the_stored_file_type_runs_jam_and_the_text_report_is_written) {
    write("settings.ini", "[Application]\nFile Type=1\n");
    write("board.jam", three_actions);
    const auto r = cli({"--action", "PROGRAM", "--report", "board.jam"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream report(path("board.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    std::string expected;
    for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        expected += r.out.substr(start, end - start) + "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("Running ... PROGRAM\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tapsmith::jam
