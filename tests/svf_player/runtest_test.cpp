// RUNTEST: operand lists to parameters and errors, number forms, pulse pieces and the
// microsecond wait on the clock.
#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace tapsmith::testing {
namespace {

using Messages = std::vector<std::string>;

constexpr const char* by_time = "RUNTEST by TIME not yet implemented";
constexpr const char* not_integer = "RUN COUNT must be unsigned decimal integer";
constexpr const char* count_range = "RUN COUNT out of range, must be 0 <= x <= 4294967295";

std::string runtest_line(const char* run_state, std::uint32_t count, const char* clock, std::uint32_t min_time,
                         const char* end_state) {
    return std::string("RUNTEST state: ") + run_state + "  count: " + std::to_string(count) + "  " + clock +
           "  min_time: " + std::to_string(min_time) + " [m]Sec  max_time: 0 [m]Sec  end_state: " + end_state;
}

using RuntestStatement = LoggingPlayerFixture;

TEST_F(RuntestStatement, logs_the_parameters_it_executes_with) {
    write_program("RUNTEST 1000 TCK;\n");
    syntax_pass();
    EXPECT_EQ(log_entries("RUNTEST state"),
              Messages{"RUNTEST state: RTI  count: 1000  TCK  min_time: 0 [m]Sec  max_time: 0 [m]Sec  "
                       "end_state: RTI"});
    EXPECT_EQ(error_messages(host.report), Messages{});
}

TEST_F(RuntestStatement, operand_lists_give_parameters_and_errors) {
    struct Case {
        const char* program;
        Messages executed;  // the RUNTEST log lines, one for each statement that executed
        Messages errors;
    };
    const Case cases[] = {
        // run state and end state are kept apart, and both carry over
        {"RUNTEST DRPAUSE 10 TCK;\nRUNTEST 20 TCK;\n",
         {runtest_line("PAUSE-DR", 10, "TCK", 0, "RTI"), runtest_line("PAUSE-DR", 20, "TCK", 0, "RTI")},
         {}},
        {"RUNTEST 100 TCK ENDSTATE DRPAUSE;\nRUNTEST 5 TCK;\n",
         {runtest_line("RTI", 100, "TCK", 0, "PAUSE-DR"), runtest_line("RTI", 5, "TCK", 0, "PAUSE-DR")},
         {}},
        {"RUNTEST IRPAUSE 7 ENDSTATE RESET;\n", {runtest_line("PAUSE-IR", 7, "TCK", 0, "TLR")}, {}},
        {"RUNTEST TCK 9 IDLE;\n", {runtest_line("RTI", 9, "TCK", 0, "RTI")}, {}},
        {"RUNTEST $10 TCK;\n", {runtest_line("RTI", 16, "TCK", 0, "RTI")}, {}},
        // times are taken as milliseconds; integers are not scaled
        {"RUNTEST 1.0E-3 SEC;\n", {runtest_line("RTI", 0, "TCK", 1, "RTI")}, {by_time}},
        {"RUNTEST 2 SEC;\n", {runtest_line("RTI", 0, "TCK", 2, "RTI")}, {by_time}},
        {"RUNTEST 1.0E-4 SEC;\n", {runtest_line("RTI", 0, "TCK", 0, "RTI")}, {}},
        {"RUNTEST 10 TCK -1.0 SEC;\n", {runtest_line("RTI", 10, "TCK", 1, "RTI")}, {by_time}},
        {"RUNTEST 5E9 SEC;\n", {runtest_line("RTI", 0, "TCK", 4294967295u, "RTI")}, {by_time}},
        {"RUNTEST 1.5E3 TCK;\n", {runtest_line("RTI", 1500, "TCK", 0, "RTI")}, {not_integer}},
        {"RUNTEST 2.5 TCK;\n", {runtest_line("RTI", 2, "TCK", 0, "RTI")}, {not_integer}},
        {"RUNTEST IDLE 10 TCK 1.0E-3 SEC MAXIMUM 1.0E-2 SEC;\n",
         {},
         {"time not yet implemented", "bad parameter in RUNTEST"}},
        {"RUNTEST MAXIMUM 1 10 TCK;\n", {runtest_line("RTI", 10, "TCK", 0, "RTI")}, {"time not yet implemented"}},
        {"RUNTEST DRSHIFT 10 TCK;\n", {}, {"Invalid RUNTEST run-state specified"}},
        {"RUNTEST 10 SCK;\nRUNTEST 5 TCK;\n",
         {runtest_line("RTI", 5, "SCK", 0, "RTI")},
         {"SYSTEM CLOCK not supported"}},
        // the look-ahead after the last token sees an empty token
        {"RUNTEST 100 TCK ENDSTATE;\n", {runtest_line("RTI", 100, "TCK", 0, "RTI")}, {"Bad ENDSTATE specified"}},
        {"RUNTEST 100 TCK ENDSTATE DRSHIFT;\n",
         {runtest_line("RTI", 100, "TCK", 0, "RTI")},
         {"Bad ENDSTATE specified"}},
        {"RUNTEST 10 FOO;\n", {}, {"bad parameter in RUNTEST"}},
        {"RUNTEST 1E999 TCK;\n", {}, {"bad parameter in RUNTEST"}},
        // only ten tokens are RUNTEST's; the eleventh is read as a statement
        {"RUNTEST TCK TCK TCK TCK TCK TCK TCK TCK TCK 7 8;\n",
         {runtest_line("RTI", 7, "TCK", 0, "RTI")},
         {"UNKNOWN COMMAND or KEYWORD"}},
        // a negative or oversized count is refused rather than taken as a huge wait
        {"RUNTEST -1 TCK;\n", {}, {count_range}},
        {"RUNTEST -1.5 TCK;\n", {}, {not_integer, count_range}},
        {"RUNTEST 1E10 TCK;\n", {}, {not_integer, count_range}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        host.report.clear();
        write_program(c.program);
        syntax_pass();
        EXPECT_EQ(log_entries("RUNTEST state"), c.executed);
        EXPECT_EQ(error_messages(host.report), c.errors);
    }
}

TEST_F(RuntestStatement, a_statement_that_ends_early_keeps_what_it_had_set) {
    write_program("RUNTEST DRPAUSE 30 TCK ENDSTATE IRPAUSE;\nRUNTEST IDLE 40 BAD ENDSTATE RESET;\n");
    syntax_pass();
    const svf::RuntestParameters& r = player->runtest_parameters();
    EXPECT_EQ(r.run_state, jtag::adapter_rti);
    EXPECT_EQ(r.run_count, 40u);
    EXPECT_EQ(r.end_state, jtag::adapter_pause_ir);
}

TEST_F(RuntestStatement, keyword_on_the_last_line_reads_no_operand_of_an_earlier_statement) {
    for (const std::string program : {"RUNTEST 10 TCK;\nRUNTEST\n", "RUNTEST 10 TCK;\r\nRUNTEST\r\n"}) {
        SCOPED_TRACE(program);
        write_program(program);
        syntax_pass();
        EXPECT_EQ(log_entries("RUNTEST state"),
                  (Messages{runtest_line("RTI", 10, "TCK", 0, "RTI"), runtest_line("RTI", 0, "TCK", 0, "RTI")}));
    }
}

TEST_F(RuntestStatement, microseconds_are_waited_in_the_syntax_check_too_and_pulses_are_not) {
    write_program("RUNTEST 1000 TCK;\n");
    host.opts.runtest_unit = run::RuntestUnit::TckPulses;
    syntax_pass();
    EXPECT_EQ(clock.calls, Messages{});
    EXPECT_EQ(clock.reads, 0);

    host.opts.runtest_unit = run::RuntestUnit::Microseconds;
    syntax_pass();
    EXPECT_EQ(clock.calls, (Messages{"begin", "end"}));
    EXPECT_EQ(clock.reads, 1 + 1001);  // the start, then polls until more than 1000 us have passed
}

TEST_F(RuntestStatement, a_time_is_not_waited) {
    write_program("RUNTEST 1000 TCK 1.0E-3 SEC;\n");
    host.opts.runtest_unit = run::RuntestUnit::Microseconds;
    syntax_pass();
    EXPECT_EQ(clock.calls, Messages{});
    EXPECT_EQ(error_messages(host.report), Messages{by_time});
}

using RuntestNumber = PlayerFixture;

TEST_F(RuntestNumber, recognises_integers_and_decimal_floating_point_numbers) {
    struct Case {
        const char* token;
        bool number;
    };
    const Case cases[] = {
        {"10", true},   {"-1", true},     {"$1F", true},    {"0X1F", true},   {"1.0E-3", true}, {"+1.5", true},
        {".5", true},   {"1.", true},     {"1E5", true},    {"1.5E+3", true}, {"", false},      {"E5", false},
        {"1E", false},  {".", false},     {"-", false},     {"INF", false},   {"NAN", false},   {"1.5X", false},
        {"TCK", false}, {"0X1P3", false}, {"1E999", false}, {"1..5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(svf::is_runtest_number(c.token), c.number);
    }
}

TEST_F(RuntestNumber, converts_counts_and_times_rounding_halves_to_even) {
    struct Case {
        const char* token;
        bool is_time;
        bool accepted;
        std::uint32_t value;
        Messages errors;
    };
    const Case cases[] = {
        {"010", false, true, 10, {}},
        {"X1F", false, true, 31, {}},
        {"2", true, true, 2, {}},
        {"1.0E-3", true, true, 1, {}},
        {"1.0E-4", true, true, 0, {}},
        {"-0.5E-3", true, true, 1, {}},  // a negative time becomes 1 ms
        {"-1", true, true, 4294967295u, {}},
        {"0.5", false, true, 0, {not_integer}},
        {"1.5", false, true, 2, {not_integer}},
        {"2.5", false, true, 2, {not_integer}},
        {"3.5", false, true, 4, {not_integer}},
        {"2.51", false, true, 3, {not_integer}},
        {"-0.4", false, true, 0, {not_integer}},
        {"4294967295.4", false, true, 4294967295u, {not_integer}},
        {"4294967295.5", false, false, 0, {not_integer, count_range}},
        {"-1", false, false, 0, {count_range}},
        {"-$1", false, false, 0, {count_range}},
        {"-0", false, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        host.report.clear();
        std::uint32_t value = 12345;
        EXPECT_EQ(player->parse_runtest_number(c.token, c.is_time, value), c.accepted);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error_messages(host.report), c.errors);
    }
}

TEST(PulsePieces, clocks_a_count_in_pieces_of_at_most_1501) {
    struct Case {
        std::uint32_t count;
        std::uint32_t full;
        std::uint16_t last;
    };
    const Case cases[] = {
        {0, 0, 0},    {1, 0, 1},       {1500, 0, 1500}, {1501, 0, 1501},
        {1502, 1, 1}, {3002, 1, 1501}, {3003, 2, 1},    {4294967295u, 2861403, 1392},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const jtag::PulsePieces pieces = jtag::pulse_pieces(c.count);
        EXPECT_EQ(pieces.full, c.full);
        EXPECT_EQ(pieces.last, c.last);
    }
}

// A long wait, pulse train or retry series lets the window breathe and ends on Abort; the pass
// then ends after that statement as after an Abort between statements.
TEST_F(RuntestStatement, abort_reaches_long_waits_pulse_trains_and_retry_pauses) {
    struct Case {
        const char* name;
        std::string program;
        run::RuntestUnit unit;
        bool full_svf;
        int abort_at;     // the poll that presses Abort
        int polls;        // all the polls of the pass
        Messages errors;  // the error lines' messages
    };
    const Case cases[] = {
        {"a wait of a minute", "RUNTEST 60000000 TCK;\nENDDR IDLE;\n", run::RuntestUnit::Microseconds, false, 4, 4, {}},
        {"a train of 2e9 pulses",
         "RUNTEST 2000000000 TCK;\nENDDR IDLE;\n",
         run::RuntestUnit::TckPulses,
         false,
         4,
         4,
         {}},
        {"a Full SVF time of 4000 s", "RUNTEST 4000 SEC;\nENDDR IDLE;\n", run::RuntestUnit::TckPulses, true, 4, 4, {}},
        // The first RUNTEST waits a second and polls 19 times between its pieces of sleep. Each
        // pause of the series does the same, then the series polls once: Abort at the fifth
        // poll of the second pause ends it, and the series' own poll sees it.
        {"the pauses of a retry series",
         "RUNTEST 1000000 TCK;\nSDR 8 TDI(00) TDO(FF);\nENDDR IDLE;\n",
         run::RuntestUnit::Microseconds,
         false,
         19 + 20 + 5,
         19 + 20 + 5 + 1,
         {"Mismatch on expected SCAN value", " sent: FF", " mask: FF", " back: 00", " FAILED AFTER 2 TRIES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost{};
        host.opts.device = run::Device::None;
        host.opts.runtest_unit = c.unit;
        host.opts.full_svf = c.full_svf;
        host.opts.on_scan_error = run::OnScanError::Retry;
        host.opts.retry_text = "10";
        host.on_poll = [&] {
            if (host.polls == c.abort_at) control.request_abort();
        };
        write_program(c.program);
        const std::int64_t start = clock.now;
        execute_pass();
        EXPECT_EQ(host.polls, c.polls);
        EXPECT_LT(clock.now - start, 5'000'000);
        EXPECT_EQ(error_messages(host.report), c.errors);
        ASSERT_GE(host.report.size(), 5u);
        EXPECT_EQ(host.report[host.report.size() - 5], "*** USER ABORTED ***");
        // the statement after the aborted one is not read
        EXPECT_EQ(statistic(host.report, "Commands: "), c.errors.empty() ? 1 : 2);
    }
}

// The waits of the scan engine, on the fake clock.
class WaitMicroseconds : public PlayerFixture {
protected:
    jtag::ScanEngine engine{*adapter, clock};
};

TEST_F(WaitMicroseconds, sleeps_all_but_the_last_two_to_three_milliseconds_then_polls) {
    struct Case {
        std::uint32_t us;
        bool has_counter;
        Messages calls;
        std::int64_t poll_span;  // counter ticks (microseconds) from the first read to the last
    };
    const Case cases[] = {
        {10'500, true, {"begin", "sleep 8", "end"}, 2501},
        {3'001, true, {"begin", "sleep 1", "end"}, 2002},
        {3'000, true, {"begin", "end"}, 3001},
        {500, true, {"begin", "end"}, 501},
        {1, true, {"begin", "end"}, 2},
        {0, true, {}, -1},
        {10'500, false, {"begin", "sleep 8", "sleep 3", "end"}, -1},
        {3'001, false, {"begin", "sleep 1", "sleep 3", "end"}, -1},
        {3'000, false, {"begin", "sleep 3", "end"}, -1},
        {500, false, {"begin", "sleep 1", "end"}, -1},
        {0, false, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.us << (c.has_counter ? " with counter" : " without counter"));
        clock.calls.clear();
        clock.reads = 0;
        clock.has_counter = c.has_counter;
        engine.wait_microseconds(c.us);
        EXPECT_EQ(clock.calls, c.calls);
        EXPECT_EQ(clock.reads - 1, c.poll_span);
    }
}

TEST_F(WaitMicroseconds, polls_in_counter_units_of_any_frequency) {
    clock.frequency = 10'000'000;  // 0.1 us a tick
    clock.step_per_read = 7;
    engine.wait_microseconds(500);
    // the first read whose elapsed time, truncated to whole microseconds, exceeds 500
    const std::int64_t span = (clock.reads - 1) * clock.step_per_read;
    EXPECT_GE(span, 5010);
    EXPECT_LT(span - clock.step_per_read, 5010);
}

}  // namespace
}  // namespace tapsmith::testing
