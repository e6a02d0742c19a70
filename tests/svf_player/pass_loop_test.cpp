// Pass loop tests: statistics, stop rules, Abort, the run procedure's report and status texts.
#include <gtest/gtest.h>

#include "player_fixture.hpp"

namespace tapsmith::svf {
namespace {

using testing::PlayerFixture;
using Lines = std::vector<std::string>;

class PassLoop : public PlayerFixture {
protected:
    // The report of one syntax-check pass over `text`.
    Lines syntax_report(const std::string& text) {
        write_program(text);
        host.report.clear();
        syntax_pass();
        return host.report;
    }
    static Lines statistics(std::uint32_t commands, std::uint32_t lines, std::uint32_t errors) {
        return {"", "Commands: " + std::to_string(commands), "Lines:    " + std::to_string(lines),
                "Errors:   " + std::to_string(errors)};
    }
    static Lines join(Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(PassLoop, empty_file_reads_nothing) {
    EXPECT_EQ(syntax_report(""), join({"SYNTAX CHECK"}, join(statistics(0, 1, 0), {""})));
}

TEST_F(PassLoop, statistics_of_small_files) {
    struct Case {
        const char* name;
        std::string text;
        Lines errors;
        std::uint32_t commands, lines;
    };
    const Case cases[] = {
        {"unknown words are each a statement",
         "FOO 1 2;\n",
         {"Line   1  FOO       UNKNOWN COMMAND or KEYWORD", "Line   1  1         UNKNOWN COMMAND or KEYWORD",
          "Line   1  2         UNKNOWN COMMAND or KEYWORD"},
         3,
         2},
        {"FREQUENCY is skipped to its semicolon",
         "FREQUENCY 1E6 HZ;\nBAR;\n",
         {"Line   1  FREQUENCY FREQUENCY not yet implemented", "Line   2  BAR       UNKNOWN COMMAND or KEYWORD"},
         2,
         3},
        {"FREQUENCY; swallows the next statement",
         "FREQUENCY;\nPIO 1 2;\nBAR;\n",
         {"Line   1  FREQUENCY FREQUENCY not yet implemented", "Line   3  BAR       UNKNOWN COMMAND or KEYWORD"},
         2,
         4},
        {"PIO and PIOMAP",
         "PIO (HLX);\nPIOMAP (IN A);\n",
         {"Line   1  PIO       PIO not yet implemented", "Line   2  PIOMAP    PIOMAP not yet implemented"},
         2,
         3},
        {"END stops the pass", "END;\nFOO;\n", {}, 1, 1},
        {"two semicolons give an empty keyword",
         "PIO X;;\n",
         {"Line   1  PIO       PIO not yet implemented", "Line   1            UNKNOWN COMMAND or KEYWORD"},
         2,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines expected = join({"SYNTAX CHECK"}, c.errors);
        expected = join(expected, statistics(c.commands, c.lines, static_cast<std::uint32_t>(c.errors.size())));
        expected.push_back("");
        EXPECT_EQ(syntax_report(c.text), expected);
    }

    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "ENDDR IDLE;\n";  // ten statements, each line ending in LF
    const Lines report = syntax_report(ten);
    EXPECT_EQ(report[report.size() - 3], "Lines:    11");
    EXPECT_EQ(report[report.size() - 4], "Commands: 10");
}

TEST_F(PassLoop, stop_ends_the_pass_after_the_statement_with_the_first_error) {
    host.opts.on_scan_error = run::OnScanError::Stop;
    const Lines report = syntax_report("ENDDR IDLE;\nENDIR IRPAUSE;\nFOO;\nBAR;\n");
    EXPECT_EQ(report[report.size() - 4], "Commands: 3");
    EXPECT_EQ(report[report.size() - 2], "Errors:   1");

    host.opts.on_scan_error = run::OnScanError::Retry;  // with "Retry x times" errors never stop a pass
    const Lines all = syntax_report("ENDDR IDLE;\nENDIR IRPAUSE;\nFOO;\nBAR;\n");
    EXPECT_EQ(all[all.size() - 4], "Commands: 4");
}

TEST_F(PassLoop, abort_stops_before_the_next_statement) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "ENDDR IDLE;\n";
    write_program(text);
    host.opts.on_scan_error = run::OnScanError::Retry;
    host.on_poll = [this] { control.request_abort(); };
    syntax_pass();
    const Lines& r = host.report;
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[r.size() - 6], "*** USER ABORTED ***");
    EXPECT_EQ(r[r.size() - 4], "Commands: 16");  // messages are processed at the 16th statement
}

TEST_F(PassLoop, missing_file_shows_a_message_and_writes_nothing) {
    host.opts.file_name = (dir_ / "absent.svf").string();
    host.opts.logging = true;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    player->run_pass(svf::PassMode::SyntaxCheck);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(host.report.empty());
    EXPECT_EQ(host.messages, Lines{"File Not Found"});
}

TEST_F(PassLoop, status_text_every_eighth_statement_in_the_syntax_check) {
    std::string text;
    for (int i = 0; i < 17; ++i) text += "ENDDR IDLE;\n";
    write_program(text);
    syntax_pass();
    std::vector<std::string> statuses;
    for (const auto& e : host.events)
        if (e.rfind("status: ", 0) == 0) statuses.push_back(e);
    EXPECT_EQ(statuses, (Lines{"status: Verifying Syntax ...", "status: Verifying Commands: 8",
                               "status: Verifying Commands: 16"}));
    EXPECT_EQ(host.polls, 1);
}

TEST_F(PassLoop, run_with_both_passes_reports_each_and_steps_the_progress_bar) {
    write_program("FOO;\nPIO;\n");
    player->do_svf_file();
    const Lines expected = {
        "SYNTAX CHECK",
        "Line   1  FOO       UNKNOWN COMMAND or KEYWORD",
        "Line   2  PIO       PIO not yet implemented",
        "",
        "Commands: 2",
        "Lines:    3",
        "Errors:   2",
        "",
        "RUNNING",
        "Line   1  FOO       UNKNOWN COMMAND or KEYWORD",
        "Line   2  PIO       PIO not yet implemented",
        "",
        "Commands: 2",
        "Lines:    3",
        "Errors:   2",
    };
    EXPECT_EQ(host.report, expected);
    EXPECT_EQ(host.progress_max, 2u);
    EXPECT_EQ(host.progress_position, 2u);
    EXPECT_EQ(host.events.back(), "abort hidden");
    EXPECT_EQ(host.events[host.events.size() - 2], "status: ERRORS found, check REPORT page");
}

TEST_F(PassLoop, run_procedure_status_texts) {
    write_program("END;\n");
    host.opts.execute = false;
    player->do_svf_file();
    EXPECT_EQ(host.events.back(), "status: No errors found.");  // the Abort button stays shown

    host.opts.execute = true;
    player->do_svf_file();
    EXPECT_EQ(host.events[host.events.size() - 2], "status: Done      ");

    // Abort during the syntax check: no execute pass
    std::string text;
    for (int i = 0; i < 20; ++i) text += "ENDDR IDLE;\n";
    write_program(text);
    host.on_poll = [this] { control.request_abort(); };
    player->do_svf_file();
    const Lines& r = host.report;
    EXPECT_EQ(r[0], "SYNTAX CHECK");
    EXPECT_EQ(r[r.size() - 6], "*** USER ABORTED ***");
    EXPECT_EQ(r.back(), "");
    for (const auto& line : r) EXPECT_NE(line, "RUNNING");
}

TEST_F(PassLoop, every_corpus_file_is_read_to_its_end) {
    const std::filesystem::path corpus = std::filesystem::path(TAPSMITH_CORPUS_DIR) / "svf";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        host.opts.file_name = entry.path().string();
        host.opts.on_scan_error = run::OnScanError::Retry;
        host.report.clear();
        syntax_pass();
        ASSERT_GE(host.report.size(), 5u);
        EXPECT_EQ(host.report[host.report.size() - 4].rfind("Commands: ", 0), 0u);
        ++files;
    }
    EXPECT_GT(files, 30);
}

}  // namespace
}  // namespace tapsmith::svf
