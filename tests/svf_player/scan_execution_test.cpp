// Scan execution: SDR and SIR lengths, the mismatch report, tries and retry counts, SIR's
// part lines, and the mask of a statement that changes its length.
//
// The adapter here captures nothing, so every captured bit reads back as 0: an expected
// value with a 1 under the mask can never match.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/player_fixture.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr run::OnScanError stop_on_error = run::OnScanError::Stop;
constexpr run::OnScanError retry_on_error = run::OnScanError::Retry;

class ScanExecution : public PlayerFixture {
protected:
    std::string last_error_line() const {
        const auto lines = error_lines();
        return lines.empty() ? std::string() : lines.back();
    }
    bool report_has(const std::string& line) const {
        return std::find(host.report.begin(), host.report.end(), line) != host.report.end();
    }
    std::vector<std::string> mismatch_lines(const std::string& prefix, const std::string& sent, const std::string& mask,
                                            const std::string& back, const std::string& failed) const {
        return {prefix + "Mismatch on expected SCAN value", prefix + " sent: " + sent, prefix + " mask: " + mask,
                prefix + " back: " + back, prefix + failed};
    }
};

TEST_F(ScanExecution, data_lengths_0_and_above_2088960_are_refused) {
    struct Case {
        std::string program;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"SDR 0 TDI(0);\n",
         {"Line   1  SDR       Invalid LENGTH specified", "Line   1  TDI       UNKNOWN COMMAND or KEYWORD",
          "Line   1  0)        UNKNOWN COMMAND or KEYWORD"}},
        {"SIR X TDI(0);\n",
         {"Line   1  SIR       Invalid LENGTH specified", "Line   1  TDI       UNKNOWN COMMAND or KEYWORD",
          "Line   1  0)        UNKNOWN COMMAND or KEYWORD"}},
        {"SDR 2088960 TDI(0);\n", {}},
        {"SIR 2088960 TDI(0);\n", {}},
        {"SDR 2088961 TDI(0);\n",
         {"Line   1  SDR       Header too large", "Line   1  TDI       UNKNOWN COMMAND or KEYWORD",
          "Line   1  0)        UNKNOWN COMMAND or KEYWORD"}},
        {"SIR -1;\n", {"Line   1  SIR       Header too large"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_THAT(syntax_errors(c.program), ElementsAreArray(c.errors));
    }
}

TEST_F(ScanExecution, a_data_length_too_large_keeps_the_previous_record) {
    write_program("SDR 16 TDI(1234) TDO(0001);\nSDR 2088961;\n");
    syntax_pass();
    EXPECT_EQ(player->records().sdr.length, 16u);
    EXPECT_EQ(player->records().sdr.mode, jtag::ScanMode::scan_io_compare);
}

TEST_F(ScanExecution, bits_above_the_length_read_back_as_0_after_a_longer_scan) {
    // On the simulated chain of one device: the IDCODE read fills the capture bytes, then every
    // bit through BYPASS is 0, whatever the 32-bit scan left above the shorter lengths.
    const SimEnvironment sim("device = plain ir=8 idcode=0x06E5E093\n");
    host.opts.device = run::Device::Corvex;
    host.opts.retry_text = "1";
    const auto errors = execute_errors(
        "SDR 32 TDI (00000000) TDO (06E5E093);\nSIR 8 TDI (FF);\n"
        "SDR 1 TDI (0) TDO (1);\nSDR 3 TDI (0) TDO (7);\nSDR 12 TDI (000) TDO (FFF);\n");
    const struct {
        int line;
        const char* sent;  // the mask too: every bit of the length
        const char* back;
    } scans[] = {{3, "01", "00"}, {4, "07", "00"}, {5, "0FFF", "0000"}};
    std::vector<std::string> expected;
    for (const auto& scan : scans) {
        const auto lines = mismatch_lines("Line   " + std::to_string(scan.line) + "  SDR       ", scan.sent, scan.sent,
                                          scan.back, " FAILED AFTER 1 TRY");
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    EXPECT_THAT(errors, ElementsAreArray(expected));
    EXPECT_TRUE(host.messages.empty());
    // the records behind the mismatch view and --explain hold the same bytes
    ASSERT_EQ(host.mismatches.size(), 3u);
    for (const jtag::ScanMismatch& m : host.mismatches) {
        const jtag::MismatchPart& data = m.part(jtag::ScanPartKind::Data);
        EXPECT_EQ(data.captured, std::vector<std::uint8_t>(data.captured.size(), 0)) << m.location;
    }
}

TEST_F(ScanExecution, a_final_mismatch_reports_expected_mask_and_captured_values) {
    host.opts.on_scan_error = stop_on_error;
    write_program("SDR 12 TDI(000) TDO(1A3) MASK(FFF);\nSDR 8 TDI(00);\n");
    execute_pass();
    EXPECT_THAT(error_lines(), ElementsAreArray(mismatch_lines("Line   1  SDR       ", "01A3", "0FFF", "0000",
                                                               " FAILED AFTER 1 TRY")));
    // "Stop" ends the pass after the failed statement
    EXPECT_TRUE(report_has("Commands: 1"));
    EXPECT_TRUE(report_has("Errors:   5"));
}

TEST_F(ScanExecution, retry_count_option_sets_the_tries) {
    struct Case {
        run::OnScanError on_scan_error;
        const char* retry_text;
        const char* failed_line;
        bool bad_value_box;
    };
    const Case cases[] = {
        {stop_on_error, "3", " FAILED AFTER 1 TRY", false},
        {run::OnScanError::None, "3", " FAILED AFTER 1 TRY", false},
        {retry_on_error, "1", " FAILED AFTER 1 TRY", false},
        {retry_on_error, "3", " FAILED AFTER 3 TRIES", false},
        {retry_on_error, "99", " FAILED AFTER 99 TRIES", false},
        {retry_on_error, "0", " FAILED AFTER 5 TRIES", true},
        {retry_on_error, "100", " FAILED AFTER 5 TRIES", true},
        {retry_on_error, "-1", " FAILED AFTER 5 TRIES", true},
        {retry_on_error, "abc", " FAILED AFTER 5 TRIES", true},
        {retry_on_error, "", " FAILED AFTER 5 TRIES", true},
    };
    write_program("SDR 12 TDI(000) TDO(1A3) MASK(FFF);\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(run::position_of(c.on_scan_error)) + " \"" + c.retry_text + "\"");
        host.report.clear();
        host.messages.clear();
        host.opts.on_scan_error = c.on_scan_error;
        host.opts.retry_text = c.retry_text;
        execute_pass();
        EXPECT_EQ(last_error_line(), std::string("Line   1  SDR       ") + c.failed_line);
        if (c.bad_value_box) EXPECT_THAT(host.messages, ElementsAreArray({"Bad value in OPTIONS for SDR RETRY COUNT"}));
        else EXPECT_THAT(host.messages, IsEmpty());
    }
}

TEST_F(ScanExecution, a_bad_retry_count_is_shown_at_every_sdr_in_both_passes) {
    host.opts.retry_text = "0";
    write_program("SDR 8 TDI(00);\nSIR 8 TDI(00);\nSDR 8 TDI(01);\n");
    syntax_pass();
    execute_pass();
    EXPECT_EQ(host.messages.size(), 4u);
}

TEST_F(ScanExecution, with_retries_a_failed_sdr_does_not_stop_the_pass) {
    host.opts.retry_text = "2";
    write_program("SDR 8 TDI(00) TDO(01) MASK(FF);\nSDR 4 TDI(0) TDO(8) MASK(F);\n");
    execute_pass();
    auto expected = mismatch_lines("Line   1  SDR       ", "01", "FF", "00", " FAILED AFTER 2 TRIES");
    const auto second = mismatch_lines("Line   2  SDR       ", "08", "0F", "00", " FAILED AFTER 2 TRIES");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_THAT(error_lines(), ElementsAreArray(expected));
    EXPECT_TRUE(report_has("Errors:   10"));
}

TEST_F(ScanExecution, a_scan_that_passes_at_once_reports_no_retry) {
    host.opts.show_retries = true;
    write_program("SDR 12 TDI(FFF) TDO(000) MASK(FFF);\n");
    execute_pass();
    EXPECT_THAT(error_lines(), IsEmpty());
}

TEST_F(ScanExecution, the_syntax_check_compares_nothing) {
    write_program("HIR 8 TDO(FF);\nSIR 8 TDO(FF);\nSDR 8 TDI(00) TDO(FF) MASK(FF);\n");
    syntax_pass();
    EXPECT_THAT(error_lines(), IsEmpty());
}

TEST_F(ScanExecution, sir_reports_each_differing_part_without_values) {
    struct Case {
        const char* program;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"SIR 8 TDI(00) TDO(00) MASK(FF);\n", {}},
        {"SIR 8 TDI(00) TDO(A5) MASK(FF);\n", {"Line   1  SIR       Mismatch on expected SCAN value"}},
        {"SIR 8 TDI(00) TDO(A5) MASK(5A);\n", {}},
        {"HIR 4 TDI(0) TDO(1);\nSIR 8 TDI(00) TDO(A5);\n",
         {"Line   2  SIR       Mismatch on expected HEADER value",
          "Line   2  SIR       Mismatch on expected SCAN value"}},
        {"HIR 4 TDO(1);\nTIR 4 TDO(1);\nSIR 8 TDI(00) TDO(A5);\n",
         {"Line   3  SIR       Mismatch on expected HEADER value",
          "Line   3  SIR       Mismatch on expected SCAN value",
          "Line   3  SIR       Mismatch on expected TRAILER value"}},
        {"TIR 4 TDO(1);\nSIR 8 TDI(00);\n", {"Line   2  SIR       Mismatch on expected TRAILER value"}},
        // a DR header takes no part in an IR scan
        {"HDR 4 TDO(1);\nSIR 8 TDI(00);\n", {}},
    };
    host.opts.retry_text = "3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_THAT(execute_errors(c.program), ElementsAreArray(c.errors));
    }
}

TEST_F(ScanExecution, a_differing_header_or_trailer_reports_the_data_part) {
    write_program("HDR 8 TDI(00) TDO(01);\nSDR 8 TDI(00);\nHDR 0;\nTDR 3 TDO(4);\nSDR 4 TDI(0);\n");
    host.opts.retry_text = "1";
    execute_pass();
    auto expected = mismatch_lines("Line   2  SDR       ", "00", "FF", "00", " FAILED AFTER 1 TRY");
    const auto trailer = mismatch_lines("Line   5  SDR       ", "00", "0F", "00", " FAILED AFTER 1 TRY");
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_THAT(error_lines(), ElementsAreArray(expected));
}

// The record of a failed scan reaches the host right after its report lines, which stay as
// they were, and the player keeps it.
TEST_F(ScanExecution, a_failed_scan_hands_its_bits_to_the_host_after_its_lines) {
    host.opts.retry_text = "2";
    write_program(
        "HDR 8 TDI(00) TDO(80);\nSDR 12 TDI(000) TDO(1A3) MASK(FFF);\nHDR 0;\nSDR 4 TDI(0) TDO(0);\n"
        "HIR 4 TDO(1);\nSIR 8 TDI(00) TDO(A5);\n");
    execute_pass();
    ASSERT_EQ(host.mismatches.size(), 2u);

    const jtag::ScanMismatch& sdr = host.mismatches[0];
    EXPECT_EQ(sdr.number, 1u);
    EXPECT_FALSE(sdr.instruction);
    EXPECT_EQ(sdr.tries, 2u);
    EXPECT_EQ(sdr.report_lines, 5u);
    EXPECT_EQ(host.report[host.mismatch_at[0] - 1], "Line   2  SDR        FAILED AFTER 2 TRIES");
    EXPECT_EQ(jtag::explain_mismatch(sdr),
              (std::vector<std::string>{"Line   2  SDR       header bit 7 differs: 1 of 8 under the mask",
                                        "Line   2  SDR       bits 0-1, 5, 7-8 differ: 5 of 12 under the mask"}));
    EXPECT_EQ(sdr.part(jtag::ScanPartKind::Data).expected, (std::vector<std::uint8_t>{0xA3, 0x01}));

    const jtag::ScanMismatch& sir = host.mismatches[1];
    EXPECT_TRUE(sir.instruction);
    EXPECT_EQ(sir.report_lines, 2u);
    EXPECT_EQ(host.report[host.mismatch_at[1] - 2], "Line   6  SIR       Mismatch on expected HEADER value");
    EXPECT_EQ(jtag::explain_mismatch(sir),
              (std::vector<std::string>{"Line   6  SIR       header bit 0 differs: 1 of 4 under the mask",
                                        "Line   6  SIR       bits 0, 2, 5, 7 differ: 4 of 8 under the mask"}));

    ASSERT_NE(player->mismatches().find(2), nullptr);
    EXPECT_TRUE(player->mismatches().find(2)->instruction);
    // the next pass starts a new log
    syntax_pass();
    EXPECT_EQ(player->mismatches().size(), 0u);
}

// A statement that changes its record's length and gives no MASK compares every bit of the
// new length; a MASK given at the same length carries over.
TEST_F(ScanExecution, a_new_length_without_mask_compares_every_bit) {
    struct Case {
        const char* program;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        // the first scan of the pass: its length differs from 0
        {"SDR 12 TDI(000) TDO(1A3);\n",
         mismatch_lines("Line   1  SDR       ", "01A3", "0FFF", "0000", " FAILED AFTER 1 TRY")},
        // bits above the length are not compared
        {"SDR 4 TDI(0) TDO(F0);\n", {}},
        {"SDR 12 TDI(000) TDO(000) MASK(00F);\nSDR 12 TDO(1A0);\n", {}},
        {"SDR 12 TDI(000) TDO(000) MASK(00F);\nSDR 16 TDO(1A0);\n",
         mismatch_lines("Line   2  SDR       ", "01A0", "FFFF", "0000", " FAILED AFTER 1 TRY")},
        // a MASK in the statement wins over the new length's all-ones mask
        {"SDR 16 TDI(0000) TDO(1A0) MASK(000F);\n", {}},
        {"SIR 8 TDI(00) TDO(00) MASK(01);\nSIR 8 TDO(FE);\nSIR 6 TDO(02);\n",
         {"Line   3  SIR       Mismatch on expected SCAN value"}},
        {"HIR 8 TDO(00) MASK(01);\nHIR 8 TDO(FE);\nSIR 8 TDI(00);\nHIR 2 TDO(2);\nSIR 8 TDI(00);\n",
         {"Line   5  SIR       Mismatch on expected HEADER value"}},
        {"TDR 8 TDO(80);\nSDR 8 TDI(00);\n",
         mismatch_lines("Line   2  SDR       ", "00", "FF", "00", " FAILED AFTER 1 TRY")},
    };
    host.opts.retry_text = "1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_THAT(execute_errors(c.program), ElementsAreArray(c.errors));
    }
}

// Row 1 of the verify is a 128-bit SDR with a TDO and no MASK after a 16-bit SDR with one:
// all 128 bits are compared.
TEST_F(ScanExecution, a_real_verify_compares_all_bits_of_its_rows) {
    write_program("", "unused.svf");
    host.opts.file_name = std::string(TAPSMITH_CORPUS_DIR) + "/svf/garrettsworkshop__CH340G-XSVF__REU_impl1_vfy.svf";
    host.opts.retry_text = "1";
    execute_pass();
    const auto lines = error_lines();
    const auto first_row = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.rfind("Line 164", 0) == 0; });
    ASSERT_NE(first_row, lines.end());
    ASSERT_GE(lines.end() - first_row, 5);
    EXPECT_THAT(std::vector<std::string>(first_row, first_row + 5),
                ElementsAreArray(mismatch_lines("Line 164  SDR       ", "0C9000000040000000DCFFFFCDBDFFFF",
                                                std::string(32, 'F'), std::string(32, '0'), " FAILED AFTER 1 TRY")));
    // row 3 expects all zeros and matches
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Line 172 ", 0) == 0; }),
              0);
}

}  // namespace
}  // namespace tapsmith::testing
