// Full SVF: FREQUENCY, RUNTEST by time, scans of any length and empty statements, over a
// driver in the process that writes its calls down; and what stays as it was with the option off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "jtag_io/driver_loader.hpp"
#include "platform/library_files.hpp"
#include "statement_test_support.hpp"

namespace tapsmith::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// A driver that writes down the calls that move the TAP or set its clock. Pulses of
// consecutive bare scan_only calls are summed into one "pulses N" line.
struct FullSvfDriver {
    static inline Lines calls;
    static inline bool has_set_frequency = true;

    static void note(const std::string& line) { calls.push_back(line); }
    static void pulses(std::uint16_t count) {
        if (!calls.empty() && calls.back().rfind("pulses ", 0) == 0)
            calls.back() = "pulses " + std::to_string(std::stoul(calls.back().substr(7)) + count);
        else note("pulses " + std::to_string(count));
    }
    static jtag_io::DriverEntryPoints table() {
        jtag_io::DriverEntryPoints e;
        e.init_jtag_controller = [](std::uint8_t, std::uint16_t speed) { note("init " + std::to_string(speed)); };
        e.jtag_driver_configuration = [](std::uint32_t) {};
        e.state_jump = [](std::uint8_t) {};
        e.state_move = [](std::uint8_t s) { note("move " + std::to_string(s)); };
        e.scan_only = [](std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
            if (send == nullptr && capture == nullptr) pulses(count);
            else note("scan_only " + std::to_string(count));
        };
        e.scan_out = [](std::uint8_t kind, std::uint16_t count, const std::uint8_t*, std::uint8_t) {
            note("scan_out " + std::to_string(kind) + " " + std::to_string(count));
        };
        e.scan_io = [](std::uint8_t kind, std::uint32_t count, const std::uint8_t*, std::uint8_t* capture,
                       std::uint8_t) {
            std::fill(capture, capture + (count + 7) / 8, std::uint8_t{0});
            note("scan_io " + std::to_string(kind) + " " + std::to_string(count));
        };
        e.jtag_trst = [](std::uint8_t) {};
        e.jtag_speed = [](std::uint16_t code) { note("speed " + std::to_string(code)); };
        e.jtag_io_error = [] { return std::uint32_t{0}; };
        e.get_state = [] { return std::uint8_t{6}; };
        e.read_inputs = [] { return std::uint32_t{0}; };
        if (has_set_frequency) e.jtag_set_frequency = [](std::uint32_t hz) { note("frequency " + std::to_string(hz)); };
        return e;
    }
};

class FullSvf : public LoggingPlayerFixture {
protected:
    FullSvf() {
        FullSvfDriver::calls.clear();
        FullSvfDriver::has_set_frequency = true;
        host.opts.full_svf = true;
        host.opts.tck = run::TckSpeed::Mhz1_0;
        host.opts.runtest_unit = run::RuntestUnit::Microseconds;  // not read by Full SVF
    }
    // The player and adapter go before the loader their driver came from.
    ~FullSvf() override {
        player.reset();
        adapter.reset();
    }
    // The player over the recording driver as Corvex.
    void use_driver() {
        player.reset();
        adapter.reset();
        loader = std::make_unique<jtag_io::FunctionTableLoader>(std::vector<jtag_io::InProcessDriver>{
            {TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), "/drivers/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
             platform::FileVersion{0x00020000, 1}, FullSvfDriver::table()}});
        adapter = std::make_unique<jtag_io::Adapter>(host, host, *loader);
        player = std::make_unique<svf::Player>(host, control, *adapter, clock);
        host.opts.device = run::Device::Corvex;
    }
    // The calls of one execute pass over `program`, from the first statement on.
    Lines execute_calls(const std::string& program) {
        use_driver();
        FullSvfDriver::calls.clear();
        host.report.clear();
        write_program(program);
        execute_pass();
        Lines calls = FullSvfDriver::calls;
        calls.erase(calls.begin());  // the connection's init
        return calls;
    }
    Lines syntax_messages(const std::string& program) {
        host.report.clear();
        write_program(program);
        syntax_pass();
        return error_messages(host.report);
    }

    std::unique_ptr<jtag_io::FunctionTableLoader> loader;
};

TEST(SecondsToMicroseconds, every_decimal_form_kept_to_the_microsecond_and_rounded_up) {
    struct Case {
        const char* token;
        std::optional<std::uint64_t> us;
    };
    const Case cases[] = {
        {"1.00E-02", 10'000},
        {"1.00E-002", 10'000},
        {"0.100000", 100'000},
        {"1E-3", 1'000},
        {"5", 5'000'000},
        {"+2.5e0", 2'500'000},
        {"0", 0},
        {"0.0000001", 1},  // below a microsecond
        {"1.0000001E-3", 1'001},
        {".5", 500'000},
        {"5.", 5'000'000},
        {"-1", std::nullopt},
        {"1E", std::nullopt},
        {"E3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(svf::seconds_to_microseconds(c.token), c.us);
    }
    // a time so long it leaves 64 bits is still a number, and far too long
    EXPECT_GT(*svf::seconds_to_microseconds("1E300"), svf::max_runtest_us);
}

TEST_F(FullSvf, every_corpus_file_reads_clean_but_for_what_no_adapter_can_do) {
    const std::filesystem::path folder = std::filesystem::path(TAPSMITH_CORPUS_DIR) / "svf";
    // PIO needs pins these adapters lack, SCK a clock they cannot count, and the last
    // statement of one file has neither ";" nor line end, so its last byte is dropped.
    const std::map<std::string, Lines> expected = {
        {"bauergeorg__playtag__simple_example.svf", {"INVALID STATE \"IDL\"", "invalid STABLE STATE specified"}},
        {"hansiglaser__vhdl-svf__test-commands.svf", {"PIOMAP not yet implemented", "PIO not yet implemented"}},
        {"hansiglaser__vhdl-svf__test-runtest.svf", {"SYSTEM CLOCK not supported"}},
    };
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".svf") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        host.report.clear();
        host.opts.file_name = entry.path().string();
        syntax_pass();
        const auto found = expected.find(name);
        EXPECT_EQ(error_messages(host.report), found == expected.end() ? Lines{} : found->second);
        ++files;
    }
    EXPECT_GT(files, 30);
}

TEST_F(FullSvf, runtest_forms_and_their_errors) {
    struct Case {
        const char* program;
        Lines errors;
    };
    const Case cases[] = {
        {"RUNTEST 1.00E-02 SEC;", {}},
        {"RUNTEST IDLE 2 TCK 1.00E-002 SEC;", {}},
        {"RUNTEST DRPAUSE 10 SEC ;", {}},
        {"RunTeST\tIDLE\t1 TCK\t5E-3 SeC MAXIMUM 1 SEC ENDSTATE RESET;", {}},
        {"RUNTEST 100 TCK ENDSTATE IRPAUSE;", {}},
        {"RUNTEST 1.5E3 TCK;", {}},
        {"RUNTEST 20 SCK;", {"SYSTEM CLOCK not supported"}},
        {"RUNTEST -1 SEC;", {"RUNTEST time must be a number of seconds, 0 or more"}},
        {"RUNTEST ABC SEC;", {"RUNTEST time must be a number of seconds, 0 or more"}},
        {"RUNTEST 1E9 SEC;", {"RUNTEST time too long, at most 4294 SEC"}},
        {"RUNTEST -5 TCK;", {"RUN COUNT out of range, must be 0 <= x <= 4294967295"}},
        {"RUNTEST 100;", {"bad parameter in RUNTEST"}},
        {"RUNTEST IDLE;", {"bad parameter in RUNTEST"}},
        {"RUNTEST DRSHIFT 10 TCK;", {"Invalid RUNTEST run-state specified"}},
        {"RUNTEST 10 TCK ENDSTATE DRSHIFT;", {"Bad ENDSTATE specified"}},
        {"RUNTEST 1 SEC MAXIMUM 2;", {"bad parameter in RUNTEST"}},
        {"RUNTEST 10 TCK 1 SEC 2 SEC;", {"bad parameter in RUNTEST"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // the next statement is read in step
        EXPECT_EQ(syntax_messages(std::string(c.program) + "\nSTATE RESET;\n"), c.errors);
        EXPECT_EQ(statistic(host.report, "Commands: "), 2);
    }
}

TEST_F(FullSvf, runtest_clocks_the_time_at_the_tck_in_force_then_waits_what_is_left) {
    // 1.0 MHz: 10 ms are 10000 pulses, more than the run count; the fake clock moves a
    // microsecond a read, so the wait for the rest follows the pulses
    EXPECT_THAT(execute_calls("RUNTEST IDLE 2 TCK 1.00E-02 SEC;\n"), ElementsAre("move 1", "pulses 10000", "move 1"));
    EXPECT_THAT(clock.calls, ::testing::Contains("sleep 7"));
    // a run count above the time's pulses wins; the end state follows the run state
    EXPECT_THAT(execute_calls("RUNTEST DRPAUSE 20000 TCK 1E-3 SEC;\n"),
                ElementsAre("move 2", "pulses 20000", "move 2"));
    // without a run state the end state stays as the last RUNTEST left it
    EXPECT_THAT(execute_calls("RUNTEST 5 TCK ENDSTATE IRPAUSE;\nRUNTEST 1E-6 SEC;\n"),
                ElementsAre("move 1", "pulses 5", "move 3", "move 1", "pulses 1", "move 3"));
}

TEST_F(FullSvf, a_failed_sdr_pauses_by_the_time_rule_between_tries) {
    host.opts.retry_text = "2";
    EXPECT_THAT(
        execute_calls("RUNTEST 1E-4 SEC;\nSDR 8 TDI(00) TDO(FF);\n"),
        ElementsAre("move 1", "pulses 100", "move 1", "scan_io 1 8", "move 1", "pulses 100", "move 1", "scan_io 1 8"));
}

TEST_F(FullSvf, frequency_never_clocks_faster_than_asked_or_than_the_options_tck) {
    EXPECT_THAT(execute_calls("FREQUENCY 1.00E+05 HZ;\nFREQUENCY 1.00E+07 HZ;\nFREQUENCY;\n"),
                ElementsAre("frequency 100000", "frequency 1000000", "speed 6"));
    // without jtag_set_frequency: the fastest speed code not above the frequency
    FullSvfDriver::has_set_frequency = false;
    EXPECT_THAT(execute_calls("FREQUENCY 900000 HZ;\nFREQUENCY 1.00E+07 HZ;\n"), ElementsAre("speed 7", "speed 6"));
    EXPECT_TRUE(error_messages(host.report).empty());
    EXPECT_THAT(execute_calls("FREQUENCY 500 HZ;\n"), ElementsAre("speed 8"));
    EXPECT_THAT(error_messages(host.report), ElementsAre("FREQUENCY 500 HZ is below the slowest TCK"));
}

TEST_F(FullSvf, a_frequency_changed_in_one_pass_is_undone_at_the_start_of_the_next) {
    execute_calls("FREQUENCY 1.00E+05 HZ;\n");
    FullSvfDriver::calls.clear();
    execute_pass();  // the same adapter: the connection outlives the pass
    EXPECT_THAT(FullSvfDriver::calls, ElementsAre("speed 6", "frequency 100000"));
}

TEST_F(FullSvf, frequency_errors_keep_the_file_in_step) {
    struct Case {
        const char* program;
        Lines errors;
    };
    const Case cases[] = {
        {"FREQUENCY 1E6 HZ;", {}},
        {"FREQUENCY 1E6 Hz;", {}},  // the reader upper-cases
        {"FREQUENCY;", {}},
        {"FREQUENCY 1E6;", {"FREQUENCY needs a value in HZ"}},
        {"FREQUENCY 1E6 MHZ;", {"FREQUENCY needs a value in HZ"}},
        {"FREQUENCY FAST HZ;", {"Invalid FREQUENCY value"}},
        {"FREQUENCY -5 HZ;", {"Invalid FREQUENCY value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(syntax_messages(std::string(c.program) + "\nSTATE RESET;\n"), c.errors);
        EXPECT_EQ(statistic(host.report, "Commands: "), 2);
    }
}

TEST_F(FullSvf, scans_of_any_length_grow_the_records_and_go_out_in_pieces) {
    // a data part of 3,000,000 bits, header and trailer above 8000 bits
    const std::string ones(750'000, 'F');
    const Lines calls = execute_calls("HDR 20481 TDI(0);\nTDR 9000;\nSDR 3000000 TDI(" + ones + ");\n");
    EXPECT_TRUE(error_messages(host.report).empty());
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "move 4");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "scan_only 10240"), 2 + 292);
    EXPECT_EQ(calls[3], "scan_only 1");  // the header's last bit
    EXPECT_EQ(calls.back(), "scan_out 2 9000");
    EXPECT_EQ(player->records().sdr.length, 3'000'000u);
    EXPECT_EQ(player->records().sdr.tdi[374'999], 0xFF);
}

TEST_F(FullSvf, a_long_scan_moves_the_progress_within_its_statement) {
    // 40 pieces of 10240 bits: told after the 16th and the 32nd
    execute_calls("SDR 400000 TDI(0);\nSDR 8 TDI(0);\n");
    EXPECT_THAT(host.within_step, ElementsAre(409, 819));
    host.within_step.clear();
    syntax_messages("SDR 400000 TDI(0);\n");
    EXPECT_TRUE(host.within_step.empty());  // nothing is sent in the syntax check
}

TEST_F(FullSvf, a_scan_beyond_the_memory_limit_is_one_error_and_the_file_stays_in_step) {
    player->set_memory_limit(64u << 20);
    EXPECT_EQ(syntax_messages("SDR 4294967295 TDI(0);\nSDR 8 TDI(00);\n"),
              Lines{"not enough memory for a scan of 4294967295 bits"});
    EXPECT_EQ(statistic(host.report, "Commands: "), 2);
    EXPECT_EQ(syntax_messages("SDR 0 TDI(0);\nSDR 4294967296 TDI(0);\nHIR -1;\nSDR 8 TDI(00);\n"),
              (Lines{"Invalid LENGTH specified", "Invalid LENGTH specified", "Invalid LENGTH specified"}));
}

TEST_F(FullSvf, a_blank_before_the_semicolon_and_an_empty_statement_are_accepted) {
    const std::string program = "ENDDR IDLE ;\nENDIR IDLE;;\nSTATE RESET ;\n";
    EXPECT_TRUE(syntax_messages(program).empty());
    EXPECT_EQ(statistic(host.report, "Commands: "), 3);
    host.opts.full_svf = false;  // as it always was: an empty keyword is unknown (STATE reads to its ";")
    EXPECT_EQ(syntax_messages(program), Lines(2, "UNKNOWN COMMAND or KEYWORD"));
}

TEST_F(FullSvf, with_the_option_off_the_statements_it_would_play_are_noted_outside_the_report) {
    host.opts.full_svf = false;
    struct Case {
        const char* program;
        bool noted;
    };
    const Case cases[] = {
        {"FREQUENCY 1E6 HZ;\n", true},
        {"RUNTEST 1E-3 SEC;\n", true},
        {"SDR 3000000 TDI(0);\n", true},
        {"HDR 9000 TDI(0);\n", true},
        {"RUNTEST 10 TCK;\nSDR 8 TDI(00);\nPIO (HLUDXZ);\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        syntax_messages(c.program);
        EXPECT_EQ(player->statistics().full_svf_would_play, c.noted);
    }
}

}  // namespace
}  // namespace tapsmith::testing
