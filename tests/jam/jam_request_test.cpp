// The JAM/STAPL run through a player with the request entry: the request as the options build it,
// the player's lines as they come and the report they end in, progress, Abort, exports, the
// procedure switches, and the players with one entry point of either kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "jam_fixture.hpp"
#include "platform/library_files.hpp"

namespace tapsmith::jam {
namespace {

using Lines = std::vector<std::string>;
using testing::separator;

const std::string two_actions =
    "ACTION PROGRAM \"Program\" = DO_ERASE, DO_BLANK OPTIONAL, DO_WRITE, DO_VERIFY RECOMMENDED;\n"
    "ACTION VERIFY = DO_VERIFY RECOMMENDED, DO_READ OPTIONAL;\n"
    "PROCEDURE DO_ERASE;\nENDPROC;\nPROCEDURE DO_BLANK;\nENDPROC;\nPROCEDURE DO_WRITE;\nENDPROC;\n"
    "PROCEDURE DO_VERIFY;\nENDPROC;\nPROCEDURE DO_READ;\nENDPROC;\n";

// A host that also writes down every live line, every position of the progress bar and whether
// the report was cleared; live lines go into the report as the window's do, or elsewhere.
class LiveHost : public testing::RecordingHost {
public:
    bool live_into_report = true;
    Lines live;
    std::vector<std::uint32_t> positions;
    int clears = 0;

    bool live_line(std::string_view text) override {
        live.emplace_back(text);
        if (!live_into_report) return false;
        report_line(text);
        return true;
    }
    void progress_set_position(std::uint32_t p) override {
        positions.push_back(p);
        RecordingHost::progress_set_position(p);
    }
    void clear_report() override {
        ++clears;
        RecordingHost::clear_report();
    }
};

// The dialogs, which also write down what procedures they were offered and hand back `chosen`.
class SwitchDialogs : public testing::RecordingDialogs {
public:
    std::vector<std::vector<ProcedureSwitch>> offered;
    bool was_offered = false;
    std::optional<std::vector<ProcedureSwitch>> chosen;

    void offer_procedures(const std::vector<std::vector<ProcedureSwitch>>& per_action) override {
        was_offered = true;
        offered = per_action;
    }
    std::optional<std::vector<ProcedureSwitch>> chosen_procedures() override { return chosen; }
};

std::string text_of(const std::vector<ProcedureSwitch>& switches) {
    std::string text;
    for (const ProcedureSwitch& s : switches) text += s.name + (s.recommended ? " R" : " O") + (s.on ? "+ " : "- ");
    return text;
}

class JamRequest : public testing::JamFixture {
protected:
    JamRunResult play(const std::string& file, const std::optional<std::string>& action,
                      const JamRequestOptions& request = {}, const std::string& library = TAPSMITH_JAM_FIXTURE_BOTH) {
        live.opts.file_name = file;
        JamRunner runner(live, switch_dialogs, library);
        return runner.do_jam_file(action, request);
    }
    // The report lines after the second separator: the copy of the .out file.
    Lines out_copy() const {
        auto at = std::find(live.report.begin(), live.report.end(), separator);
        if (at != live.report.end()) at = std::find(at + 1, live.report.end(), separator);
        return at == live.report.end() ? Lines{} : Lines(at + 1, live.report.end());
    }
    bool has_out_line(const std::string& line) const {
        const Lines out = out_copy();
        return std::find(out.begin(), out.end(), line) != out.end();
    }

    LiveHost live;
    SwitchDialogs switch_dialogs;
};

std::string bin_file(const std::string& name) {
    return std::filesystem::canonical(std::string(TAPSMITH_BIN_DIR) + "/" + name).generic_string();
}

TEST_F(JamRequest, the_request_carries_the_options_of_the_run) {
    const auto file = write("board.jam", "ACTION ERASE = DO_ERASE;\n");
    struct Case {
        const char* what;
        run::Device device;
        int port;
        run::TckSpeed tck;
        std::string target;
        std::string vcd_file;
        JamRequestOptions request;
        Lines expected;
    };
    JamRequestOptions all;
    all.defines = {"DO_REAL_TIME_ISP=1", "FREQ=$10"};
    all.enable = {"DO_BLANK"};
    all.disable = {"DO_VERIFY", "DO_SECURE"};
    all.chain = "10,8";
    all.tap = 1;
    all.preflight = true;
    const Case cases[] = {
        {"Corvex on USB 12 at 850 Khz.",
         run::Device::Corvex,
         12,
         run::TckSpeed::Khz850,
         "",
         "",
         {},
         {"request entry", "jam: " + file, "action: ERASE",
          "driver: " + bin_file(TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink")), "device: Corvex kind 2", "port: 12",
          "speed: 7", "target: ", "vcd: ", "chain: ", "tap: ", "preflight: 0", "Exit code 0: Success"}},
        {"Network with a target and a signal dump, and every request option",
         run::Device::Network,
         0,
         run::TckSpeed::Mhz6,
         "xvc:127.0.0.1:2542",
         "/tmp/signals.vcd",
         all,
         {"request entry", "jam: " + file, "action: ERASE",
          "driver: " + bin_file(TAPSMITH_LIBRARY_FILE("tapsmith-network")), "device: Network kind 6", "port: 0",
          "speed: 1", "target: xvc:127.0.0.1:2542", "vcd: /tmp/signals.vcd", "chain: 10,8", "tap: 1", "preflight: 1",
          "define: DO_REAL_TIME_ISP=1", "define: FREQ=$10", "enable: DO_BLANK", "disable: DO_VERIFY",
          "disable: DO_SECURE", "Exit code 0: Success"}},
        {"no Device, no Port, no TCK",
         run::Device::None,
         run::no_port,
         run::TckSpeed::None,
         "",
         "",
         {},
         {"request entry", "jam: " + file, "action: ERASE", "driver: ", "device:  kind 0", "port: 0", "speed: 0",
          "target: ", "vcd: ", "chain: ", "tap: ", "preflight: 0", "Exit code 0: Success"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live.opts.device = c.device;
        live.opts.port = c.port;
        live.opts.tck = c.tck;
        live.opts.target = c.target;
        live.opts.signal_dump = !c.vcd_file.empty();
        live.opts.signal_dump_file = c.vcd_file;
        const auto result = play(file, std::nullopt, c.request);
        EXPECT_EQ(result.outcome, JamOutcome::Ran);
        EXPECT_TRUE(result.request_entry);
        EXPECT_EQ(out_copy(), c.expected);
        EXPECT_TRUE(live.messages.empty());
    }
}

TEST_F(JamRequest, lines_show_as_they_come_and_the_report_ends_as_with_the_first_entry_point) {
    const auto file = write("board.jam", "ACTION FAIL = DO_IT;\n");
    live.opts.device = run::Device::None;
    const Lines request_lines = {
        "request entry", "jam: " + file, "action: FAIL", "driver: ", "device:  kind 0", "port: 0",
        "speed: 1",      "target: ",     "vcd: ",        "chain: ",  "tap: ",           "preflight: 0"};
    Lines live_expected = request_lines;
    live_expected.insert(live_expected.end(), {"fixture: verify failed", "Exit code 11: Verify failure"});
    Lines report_expected = {"ACTION FAIL = DO_IT;",   separator, "Running ... FAIL", "",
                             "fixture: verify failed", separator};
    report_expected.insert(report_expected.end(), request_lines.begin(), request_lines.end());
    report_expected.emplace_back("Exit code 11: Verify failure");
    for (const bool into_report : {true, false}) {
        SCOPED_TRACE(into_report ? "live lines in the report" : "live lines elsewhere");
        live.live_into_report = into_report;
        live.live.clear();
        live.clears = 0;
        const auto result = play(file, std::nullopt);
        EXPECT_EQ(live.live, live_expected);
        EXPECT_EQ(live.report, report_expected);
        // the run's start clears the report, and so does the rewrite after live lines in it
        EXPECT_EQ(live.clears, into_report ? 2 : 1);
        EXPECT_EQ(result.err_line_count, 1u);
        EXPECT_EQ(result.player_outcome, std::uint32_t{TAPSMITH_JAM_OUTCOME_EXITED});
        EXPECT_EQ(result.exit_code, 11);
        EXPECT_EQ(result.exit_label, "Verify failure");
        EXPECT_EQ(result.error_line, 7u);
        EXPECT_EQ(result.error_message, "verify failed");
    }
}

TEST_F(JamRequest, progress_goes_to_the_bar_from_0_to_100_and_each_report_lets_the_window_breathe) {
    const auto file = write("board.jam", "ACTION ERASE = DO_ERASE;\n");
    play(file, std::nullopt);
    EXPECT_EQ(live.progress_max, 100u);
    EXPECT_EQ(live.positions, (std::vector<std::uint32_t>{0, 0, 40, 100}));
    // one poll for each live line and each progress report
    EXPECT_GE(live.polls, 16);
}

TEST_F(JamRequest, abort_reaches_the_player_through_its_poll) {
    const auto file = write("board.jam", "ACTION WAIT_FOR_ABORT = DO_WAIT;\n");
    bool abort_requested = false;
    JamRequestOptions request;
    request.abort_requested = &abort_requested;
    int polls_at_abort = 0;
    live.on_poll = [&] {
        // Abort pressed at the 20th time the window breathes
        if (live.polls == 20) {
            abort_requested = true;
            polls_at_abort = live.polls;
        }
    };
    const auto result = play(file, std::nullopt, request);
    EXPECT_EQ(polls_at_abort, 20);
    EXPECT_EQ(result.player_outcome, std::uint32_t{TAPSMITH_JAM_OUTCOME_ABORTED});
    EXPECT_EQ(result.err_line_count, 0u);
    // 12 live lines and 2 progress reports came before the player's own polls; the poll that
    // let Abort through is the sixth of them, and it says stop at once
    EXPECT_TRUE(has_out_line("stopped after 6 polls"));

    // without a flag the player is never told to stop
    live.on_poll = nullptr;
    const auto unstopped = play(file, std::nullopt);
    EXPECT_EQ(unstopped.player_outcome, std::uint32_t{TAPSMITH_JAM_OUTCOME_EXITED});
    EXPECT_EQ(unstopped.err_line_count, 1u);
}

TEST_F(JamRequest, exports_are_kept_in_order_up_to_the_limit_and_the_rest_counted) {
    struct Case {
        const char* action;
        std::size_t kept;
        std::size_t dropped;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"EXPORT", 2, 0, TAPSMITH_JAM_CRC_MATCHED},
        {"MANY_EXPORTS", max_kept_exports, 5000 - max_kept_exports, TAPSMITH_JAM_CRC_NONE},
        {"CRC_BAD", 0, 0, TAPSMITH_JAM_CRC_MISMATCHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const auto file = write("board.jam", std::string("ACTION ") + c.action + " = P;\n");
        const auto result = play(file, std::nullopt);
        EXPECT_EQ(result.exports.size(), c.kept);
        EXPECT_EQ(result.exports_dropped, c.dropped);
        EXPECT_EQ(result.crc, c.crc);
    }
    const auto file = write("board.jam", "ACTION EXPORT = P;\n");
    const auto result = play(file, std::nullopt);
    ASSERT_EQ(result.exports.size(), 2u);
    EXPECT_EQ(result.exports[0].key, "IDCODE");
    EXPECT_EQ(result.exports[0].value, "020F20DD");
    EXPECT_EQ(result.exports[1].key, "USERCODE");
    EXPECT_EQ(result.exports[1].value, "4294967295");
}

TEST_F(JamRequest, each_library_is_called_through_the_entry_point_it_has) {
    const auto file = write("board.jam", "ACTION ERASE = DO_ERASE;\nACTION REFUSE = DO_ERASE;\n");
    live.opts.port = 12;
    live.opts.tck = run::TckSpeed::Khz850;
    const Lines first_entry = {"first entry",   "jam: " + file,   "action: ERASE",
                               "port_char: 60", "speed_index: 7", "one: 1"};
    struct Case {
        const char* what;
        std::string library;
        std::string action;
        JamOutcome outcome;
        bool request_entry;
        std::string first_out_line;  // of the .out copy
        Lines messages;
    };
    const Case cases[] = {
        {"both entry points", TAPSMITH_JAM_FIXTURE_BOTH, "ERASE", JamOutcome::Ran, true, "request entry", {}},
        {"the first alone", TAPSMITH_JAM_FIXTURE_FIRST, "ERASE", JamOutcome::Ran, false, "first entry", {}},
        {"the request alone", TAPSMITH_JAM_FIXTURE_REQUEST, "ERASE", JamOutcome::Ran, true, "request entry", {}},
        {"both, the request refused", TAPSMITH_JAM_FIXTURE_BOTH, "REFUSE", JamOutcome::Ran, false, "first entry", {}},
        {"the request alone, refused",
         TAPSMITH_JAM_FIXTURE_REQUEST,
         "REFUSE",
         JamOutcome::EntryPointMissing,
         false,
         "",
         {"JAM Player not found"}},
        {"no library",
         path("none/JAMPlayer.so"),
         "ERASE",
         JamOutcome::PlayerNotLoaded,
         false,
         "",
         {"ERROR LOADING JAM PLAYER"}},
        {"neither entry point",
         TAPSMITH_JAM_PLAYER_WITHOUT_ENTRY,
         "ERASE",
         JamOutcome::EntryPointMissing,
         false,
         "",
         {"JAM Player not found"}},
    };
    JamRequestOptions request;
    request.defines = {"X=1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live.messages.clear();
        live.positions.clear();
        std::filesystem::remove(path("board.out"));
        const auto result = play(file, c.action, request, c.library);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.request_entry, c.request_entry);
        EXPECT_EQ(live.messages, c.messages);
        if (c.first_out_line.empty()) {
            // stopped right after the running line, as ever
            EXPECT_EQ(live.report.back(), "");
            EXPECT_EQ(live.report[live.report.size() - 2], "Running ... " + c.action);
            continue;
        }
        const Lines out = out_copy();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), c.first_out_line);
        if (c.first_out_line == "first entry") {
            Lines expected = first_entry;
            expected[2] = "action: " + c.action;
            EXPECT_EQ(out, expected);
        }
    }
}

TEST_F(JamRequest, a_jam_1_file_asks_for_no_action_when_the_player_takes_the_request) {
    const auto jam1 = write("old.jam", "NOTE JAM_VERSION \"1.0\";\nBOOLEAN X = 0;\nEXIT 0;\n");
    const auto stapl_without_actions = write("none.jam", "PROCEDURE DO_IT;\nENDPROC;\n");
    struct Case {
        std::string file;
        std::string library;
        std::vector<std::string> calls;
        std::string running;
    };
    const Case cases[] = {
        {jam1, TAPSMITH_JAM_FIXTURE_BOTH, {}, "Running ... "},
        {jam1, TAPSMITH_JAM_FIXTURE_REQUEST, {}, "Running ... "},
        {jam1, TAPSMITH_JAM_FIXTURE_FIRST, {"request"}, "Running ... TYPED"},
        {stapl_without_actions, TAPSMITH_JAM_FIXTURE_BOTH, {"request"}, "Running ... TYPED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.library);
        switch_dialogs.calls.clear();
        switch_dialogs.typed = "TYPED";
        play(c.file, std::nullopt, {}, c.library);
        EXPECT_EQ(switch_dialogs.calls, c.calls);
        EXPECT_NE(std::find(live.report.begin(), live.report.end(), c.running), live.report.end());
    }
}

TEST_F(JamRequest, files_of_an_earlier_run_never_pass_for_the_output_of_a_player_that_wrote_none) {
    const auto file = write("board.jam", "ACTION SILENT = DO_IT;\n");
    write("board.out", "Exit code 0: Success\n");
    write("board.err", "");
    const auto result = play(file, "SILENT", {}, TAPSMITH_JAM_FIXTURE_FIRST);
    EXPECT_EQ(result.outcome, JamOutcome::OutputUnreadable);
    EXPECT_FALSE(has_out_line("Exit code 0: Success"));
    ASSERT_EQ(live.messages.size(), 1u);
    EXPECT_NE(live.messages[0].find("Cannot read the JAM Player's output: "), std::string::npos);

    // a program file named like the output is never removed
    const auto named_out = write("prog.out", "ACTION SILENT = DO_IT;\n");
    play(named_out, "SILENT", {}, TAPSMITH_JAM_FIXTURE_FIRST);
    EXPECT_TRUE(std::filesystem::exists(named_out));
}

TEST_F(JamRequest, the_choice_dialog_is_offered_the_switches_and_the_operators_choice_is_played) {
    const auto file = write("board.jam", two_actions);
    JamRequestOptions request;
    request.enable = {"DO_READ", "DO_OTHER"};
    request.disable = {"do_verify"};
    switch_dialogs.choice = 0;
    switch_dialogs.chosen = std::vector<ProcedureSwitch>{{"DO_BLANK", false, true}, {"DO_VERIFY", true, true}};
    const auto result = play(file, std::nullopt, request);
    ASSERT_TRUE(switch_dialogs.was_offered);
    ASSERT_EQ(switch_dialogs.offered.size(), 2u);
    EXPECT_EQ(text_of(switch_dialogs.offered[0]), "DO_BLANK O- DO_VERIFY R- ");
    EXPECT_EQ(text_of(switch_dialogs.offered[1]), "DO_VERIFY R- DO_READ O+ ");
    EXPECT_EQ(result.action, "PROGRAM");
    EXPECT_EQ(result.enable, (Lines{"DO_READ", "DO_OTHER", "DO_BLANK"}));
    EXPECT_TRUE(result.disable.empty());
    const Lines out = out_copy();
    const Lines switched(std::find(out.begin(), out.end(), "enable: DO_READ"), out.end() - 1);
    EXPECT_EQ(switched, (Lines{"enable: DO_READ", "enable: DO_OTHER", "enable: DO_BLANK"}));
}

TEST_F(JamRequest, switches_are_offered_only_when_the_choice_dialog_is_shown_to_a_player_that_takes_them) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> given;
        std::string library;
        bool offered;
    };
    const Case cases[] = {
        {"two actions, the request entry", two_actions, std::nullopt, TAPSMITH_JAM_FIXTURE_BOTH, true},
        {"two actions, the first entry alone", two_actions, std::nullopt, TAPSMITH_JAM_FIXTURE_FIRST, false},
        {"two actions, --action", two_actions, "VERIFY", TAPSMITH_JAM_FIXTURE_BOTH, false},
        {"one action", "ACTION VERIFY = DO_VERIFY RECOMMENDED;\nPROCEDURE DO_VERIFY;\nENDPROC;\n", std::nullopt,
         TAPSMITH_JAM_FIXTURE_BOTH, false},
        {"a file the reader refuses: offered, with no switches", "ACTION A = P;\nACTION B = P;\nNOT STAPL AT ALL\n",
         std::nullopt, TAPSMITH_JAM_FIXTURE_BOTH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = write("board.jam", c.text);
        switch_dialogs.was_offered = false;
        switch_dialogs.offered.clear();
        switch_dialogs.choice = 0;
        switch_dialogs.chosen.reset();
        const auto result = play(file, c.given, {}, c.library);
        EXPECT_EQ(result.outcome, JamOutcome::Ran);
        EXPECT_EQ(switch_dialogs.was_offered, c.offered);
        if (c.offered && c.text != two_actions) {
            ASSERT_EQ(switch_dialogs.offered.size(), 2u);
            EXPECT_TRUE(switch_dialogs.offered[0].empty() && switch_dialogs.offered[1].empty());
        }
    }
}

TEST_F(JamRequest, switches_kept_for_the_file_reach_the_player_only_where_the_chosen_action_switches_them) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> given;
        std::size_t choice;  // in the choice dialog, when it is shown
        bool kept;
        Lines enable, disable;  // handed to the player
    };
    const Lines all_enable = {"DO_BLANK", "DO_READ", "DO_OTHER", "DO_VERIFY"};
    const Lines all_disable = {"DO_VERIFY", "DO_ERASE", "DO_READ"};
    const std::string one_action =
        "ACTION VERIFY = DO_VERIFY RECOMMENDED, DO_READ OPTIONAL;\n"
        "PROCEDURE DO_VERIFY;\nENDPROC;\nPROCEDURE DO_READ;\nENDPROC;\n";
    const Case cases[] = {
        {"kept, PROGRAM chosen", two_actions, std::nullopt, 0, true, {"DO_BLANK"}, {"DO_VERIFY"}},
        {"kept, VERIFY chosen", two_actions, std::nullopt, 1, true, {"DO_READ"}, {"DO_VERIFY"}},
        {"kept, --action", two_actions, "VERIFY", 0, true, {"DO_READ"}, {"DO_VERIFY"}},
        {"kept, the only action", one_action, std::nullopt, 0, true, {"DO_READ"}, {"DO_VERIFY"}},
        {"kept, a file the reader refuses: none", "ACTION A = P;\nNOT STAPL AT ALL\n", std::nullopt, 0, true, {}, {}},
        // given, not kept (the command line's): every name, for the player to refuse
        {"given", two_actions, std::nullopt, 1, false, all_enable, all_disable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = write("board.jam", c.text);
        switch_dialogs.choice = c.choice;
        switch_dialogs.chosen.reset();
        JamRequestOptions request;
        request.enable = all_enable;
        request.disable = all_disable;
        request.switches_kept = c.kept;
        const auto result = play(file, c.given, request);
        EXPECT_EQ(result.outcome, JamOutcome::Ran);
        EXPECT_EQ(result.enable, c.enable);
        EXPECT_EQ(result.disable, c.disable);
        Lines handed;
        for (const std::string& line : out_copy())
            if (line.starts_with("enable: ") || line.starts_with("disable: ")) handed.push_back(line);
        Lines expected;
        for (const std::string& name : c.enable) expected.push_back("enable: " + name);
        for (const std::string& name : c.disable) expected.push_back("disable: " + name);
        EXPECT_EQ(handed, expected);
    }
}

TEST_F(JamRequest, an_output_stem_puts_both_files_there_for_either_entry_point) {
    const auto file = write("board.jam", "ACTION FAIL = DO_IT;\n");
    for (const std::string library : {TAPSMITH_JAM_FIXTURE_BOTH, TAPSMITH_JAM_FIXTURE_FIRST}) {
        SCOPED_TRACE(library);
        std::filesystem::create_directories(path("slot"));
        JamRequestOptions request;
        request.output_stem = path("slot/slot-0-player");
        const auto result = play(file, std::nullopt, request, library);
        EXPECT_EQ(result.outcome, JamOutcome::Ran);
        EXPECT_EQ(result.err_line_count, 1u);
        EXPECT_TRUE(exists("slot/slot-0-player.out"));
        EXPECT_TRUE(exists("slot/slot-0-player.err"));
        EXPECT_FALSE(exists("board.out"));
        EXPECT_FALSE(exists("board.err"));
        std::filesystem::remove_all(path("slot"));
    }
}

}  // namespace
}  // namespace tapsmith::jam
