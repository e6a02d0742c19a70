// tapsmith-cli's JAM/STAPL flags: --define, --enable, --disable and their checks, --list-actions
// on the corpus and on files it cannot read, and the exit status of each way a run ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/jam_command.hpp"
#include "command_line/cli_options.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

using Texts = std::vector<std::string>;

TEST(JamFlags, defines_and_procedures_are_kept_in_order_and_bad_ones_refused) {
    struct Case {
        Texts args;
        const char* error;  // "" when the line is taken
        Texts defines{};
        Texts enable{};
        Texts disable{};
    };
    const Case cases[] = {
        {{"--type", "jam", "--define", "DO_PROGRAM=1", "--define=freq=$10", "b.jam"}, "", {"DO_PROGRAM=1", "freq=$10"}},
        {{"--type", "jam", "--enable", "DO_BLANK", "--enable", "DO_READ", "--disable", "DO_VERIFY", "b.jam"},
         "",
         {},
         {"DO_BLANK", "DO_READ"},
         {"DO_VERIFY"}},
        {{"--type", "jam", "--define", "X_2=-5", "b.jam"}, "", {"X_2=-5"}},
        {{"--type", "jam", "--define", "NOVALUE", "b.jam"}, "invalid value for --define: \"NOVALUE\": NAME=VALUE"},
        {{"--type", "jam", "--define", "=1", "b.jam"}, "invalid value for --define: \"=1\""},
        {{"--type", "jam", "--define", "A=", "b.jam"}, "invalid value for --define: \"A=\""},
        {{"--type", "jam", "--define", "2A=1", "b.jam"}, "invalid value for --define: \"2A=1\""},
        {{"--type", "jam", "--define", "A-B=1", "b.jam"}, "invalid value for --define: \"A-B=1\""},
        {{"--type", "jam", "--enable", "", "b.jam"}, "invalid value for --enable: \"\""},
        {{"--type", "jam", "--disable=", "b.jam"}, "invalid value for --disable: \"\""},
        {{"--type", "svf", "--define", "A=1", "b.svf"}, "--define, --enable and --disable are for JAM/STAPL files"},
        {{"--type", "svf", "--enable", "P", "b.svf"}, "--define, --enable and --disable are for JAM/STAPL files"},
        {{"--list-actions", "--detect"}, "--list-actions reads a JAM/STAPL file; it takes no --detect"},
        {{"--list-actions", "--station", "s.ini", "b.jam"},
         "--list-actions reads a JAM/STAPL file; it takes no --station"},
        {{"--list-actions"}, "no program file given"},
        {{"--list-actions", "--result", "r.json", "b.jam"}, "--list-actions prints the file's actions; --result"},
        {{"--list-actions", "--define", "A=1", "b.jam"}, "", {"A=1"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        std::string error;
        const auto options = parse_command_line(c.args, run::RunOptions{}, error);
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(options) << error;
            EXPECT_EQ(options->defines, c.defines);
            EXPECT_EQ(options->enable, c.enable);
            EXPECT_EQ(options->disable, c.disable);
        } else {
            EXPECT_FALSE(options);
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

TEST(JamFlags, the_request_takes_the_flags_and_the_stations_player_output) {
    std::string error;
    const auto options =
        parse_command_line({"--type", "jam", "--define", "A=1", "--enable", "E", "--disable", "D", "--chain", "8,10",
                            "--tap", "1", "--no-preflight", "--player-output", "/tmp/slot-0-player", "b.jam"},
                           run::RunOptions{}, error);
    ASSERT_TRUE(options) << error;
    bool abort_flag = false;
    const jam::JamRequestOptions request = jam_request(*options, &abort_flag);
    EXPECT_EQ(request.defines, Texts{"A=1"});
    EXPECT_EQ(request.enable, Texts{"E"});
    EXPECT_EQ(request.disable, Texts{"D"});
    EXPECT_EQ(request.chain, "8,10");
    EXPECT_EQ(request.tap, 1);
    EXPECT_FALSE(request.preflight);
    EXPECT_EQ(request.abort_requested, &abort_flag);
    EXPECT_EQ(request.output_stem, "/tmp/slot-0-player");
    // --chain alone switches the preflight on, as for SVF
    const auto chained = parse_command_line({"--type", "jam", "--chain", "8", "b.jam"}, run::RunOptions{}, error);
    ASSERT_TRUE(chained) << error;
    EXPECT_TRUE(jam_request(*chained, nullptr).preflight);
}

TEST(JamFlags, every_ending_of_a_run_has_its_exit_status) {
    using jam::JamOutcome;
    struct Case {
        const char* what;
        JamOutcome outcome;
        bool request_entry;
        std::uint32_t player_outcome;
        std::int32_t exit_code;
        std::size_t err_lines;
        int status;
    };
    const Case cases[] = {
        {"exit code 0, .err empty", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_EXITED, 0, 0, 0},
        {"exit code 0, an .err line", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_EXITED, 0, 1, 1},
        {"exit code 11", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_EXITED, 11, 0, 1},
        {"a negative exit code", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_EXITED, -3, 0, 1},
        {"aborted", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_ABORTED, 0, 0, 1},
        {"an error of the program", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR, 0, 1, 1},
        {"a file the player cannot read", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_FILE_ERROR, 0, 1, 2},
        {"the adapter", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR, 0, 1, 3},
        {"an unknown name", JamOutcome::Ran, true, TAPSMITH_JAM_OUTCOME_BAD_REQUEST, 0, 1, 2},
        {"an outcome not known here", JamOutcome::Ran, true, 99, 0, 0, 1},
        {"first entry, .err empty", JamOutcome::Ran, false, 0, 0, 0, 0},
        {"first entry, .err lines", JamOutcome::Ran, false, 0, 0, 2, 1},
        {"a dialog cancelled", JamOutcome::Aborted, false, 0, 0, 0, 1},
        {"no file", JamOutcome::FileMissing, false, 0, 0, 0, 2},
        {"a path too long", JamOutcome::Refused, false, 0, 0, 0, 2},
        {"no player library", JamOutcome::PlayerNotLoaded, false, 0, 0, 0, 2},
        {"no entry point", JamOutcome::EntryPointMissing, false, 0, 0, 0, 2},
        {"the output unreadable", JamOutcome::OutputUnreadable, true, TAPSMITH_JAM_OUTCOME_EXITED, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jam::JamRunResult result{c.outcome, c.err_lines};
        result.request_entry = c.request_entry;
        result.player_outcome = c.player_outcome;
        result.exit_code = c.exit_code;
        EXPECT_EQ(jam_exit_status(result), c.status);
    }
}

class ListActions : public ::testing::Test {
protected:
    testing::CommandResult list(const std::string& file) const {
        return testing::run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli",
                                    {"--settings", "/dev/null", "--list-actions", file}, folder.path().string());
    }
    testing::ScratchFolder folder;
};

TEST_F(ListActions, corpus_files_list_their_actions_procedures_and_notes_without_an_adapter) {
    struct Case {
        const char* file;
        const char* head;  // the first line after the file's name
        std::size_t actions;
        std::size_t notes;
        const char* part;  // a part of the listing
    };
    const Case cases[] = {
        {"margro__jam-stapl__idcode.jam", "STAPL, 1 action", 1, 5,
         "ACTION READ_IDCODE\n  HEADER  RECOMMENDED\n  CHECK_CHAIN  RECOMMENDED\n"},
        {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", "STAPL, 3 actions", 3, 14,
         "  DO_READ_USERCODE  OPTIONAL\n"},
        {"CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp", "STAPL, 7 actions", 7, 23,
         "ACTION DEVICE_INFO"},
        {"NVIDIA__jam-player__7128s.jam",
         "Jam 1.x, no actions: it runs from its top, steered by its variables (--define)", 0, 4,
         "NOTE DEVICE  \"EPM7128S\"\n"},
        {"NVIDIA__jam-player__example1.jam", "Jam 1.x, no actions", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(TAPSMITH_CORPUS_DIR) + "/jam/" + c.file;
        const auto r = list(path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(path + ": " + c.head, 0), 0u) << r.out;
        std::size_t actions = 0, notes = 0;
        for (std::size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
            actions += r.out.compare(at, 7, "ACTION ") == 0;
            notes += r.out.compare(at, 5, "NOTE ") == 0;
            if (r.out.find('\n', at) == std::string::npos) break;
        }
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(notes, c.notes);
        EXPECT_NE(r.out.find(c.part), std::string::npos) << r.out;
    }
}

TEST_F(ListActions, a_file_that_cannot_be_read_or_parsed_is_exit_status_2) {
    folder.write("broken.jam", "ACTION A = P;\nPROCEDURE P;\nIRSCAN ;\nENDPROC;\n");
    std::filesystem::create_directories(folder.path() / "folder.jam");
    struct Case {
        const char* file;
        const char* err_part;
    };
    const Case cases[] = {
        {"none.jam", "none.jam"},
        {"folder.jam", "folder.jam"},
        {"broken.jam", "broken.jam: line 3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = list(c.file);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
}

TEST(JamListing, descriptions_and_kinds_are_shown_and_controls_escaped) {
    jam::ProgramOutline outline;
    outline.actions.push_back(
        {"PROGRAM", "Program\tand verify", {{"DO_ERASE"}, {"DO_BLANK", stapl::ActionProcedure::Kind::Optional}}});
    outline.notes.push_back({"CREATOR", "me"});
    EXPECT_EQ(outline_text("b.jam", outline),
              "b.jam: STAPL, 1 action\nACTION PROGRAM  \"Program\\x09and verify\"\n  DO_ERASE\n  DO_BLANK  OPTIONAL\n"
              "NOTE CREATOR  \"me\"\n");
}

}  // namespace
}  // namespace tapsmith::cli
