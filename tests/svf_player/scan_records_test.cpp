// Scan records and vector fields: hex values to bytes and back, header and trailer lengths,
// field errors, and the log line of HDR, HIR, TDR and TIR.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/player_fixture.hpp"

namespace tapsmith::testing {
namespace {

using ::testing::ElementsAreArray;

std::vector<std::uint8_t> first_bytes(std::span<const std::uint8_t> v, std::size_t n) {
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)};
}

class ScanRecords : public PlayerFixture {
protected:
    const svf::ScanRecords& records() { return player->records(); }
};

TEST_F(ScanRecords, hex_values_fill_bytes_from_the_right) {
    struct Case {
        const char* program;
        std::vector<std::uint8_t> tdi;
    };
    const Case cases[] = {
        {"SDR 12 TDI (1A3);\n", {0xA3, 0x01}},
        {"SDR 12 TDI (1a3);\n", {0xA3, 0x01}},
        {"SDR 12 TDI ( 1\tA\r\n 3 );\n", {0xA3, 0x01}},
        {"SDR 12 TDI 1A3);\n", {0xA3, 0x01}},
        {"SDR 12 TDI ((1A3));\n", {0xA3, 0x01}},
        {"SDR 12 TDI (ABC);\n", {0xBC, 0x0A}},
        {"SDR 8 TDI (1234);\n", {0x34, 0x12}},
        {"SDR 8 TDI (1234);\nSDR 16;\n", {0x34, 0x12}},
        {"SDR 4 TDI (FF);\n", {0xFF, 0x00}},
        {"SDR 8 TDI (FF);\nSDR 8 TDI ();\n", {0x00, 0x00}},
        {"SDR 16 TDI (FFFF);\nSDR 16 TDI (1);\n", {0x01, 0x00}},
        {"SDR 24 TDI (FFFFFF);\nSDR 8 TDI (1);\n", {0x01, 0xFF, 0xFF}},
        {"SDR 8 TDI (01) TDI (02);\n", {0x02}},
        {"SDR 8 XYZ TDI (5A) more words;\n", {0x5A}},
        {"SDR 32 TDI (DEADBEEF);\n", {0xEF, 0xBE, 0xAD, 0xDE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_THAT(syntax_errors(c.program), ::testing::IsEmpty());
        EXPECT_THAT(first_bytes(records().sdr.tdi, c.tdi.size()), ElementsAreArray(c.tdi));
    }
}

TEST_F(ScanRecords, a_long_value_split_over_lines_reads_back_to_its_bytes) {
    struct Case {
        std::size_t digits;
        std::size_t digits_per_line;
        const char* line_break;
    };
    const Case cases[] = {
        {1024, 80, "\n\t"}, {1023, 80, "\n\t"}, {999, 7, " "}, {2001, 2001, ""},
        {17, 3, "\r\n"},    {64, 8, "\n"},      {9, 1, "\t"},  {4095, 33, "\n  "},
    };
    std::uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.digits) + " digits, " + std::to_string(c.digits_per_line) + " a line");
        const std::size_t byte_count = (c.digits + 1) / 2;
        std::vector<std::uint8_t> bytes(byte_count);
        for (auto& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        if (c.digits % 2 != 0) bytes.back() &= 0x0F;  // the lone leftmost digit
        std::string text;
        std::size_t lines = 0;
        for (std::size_t k = 0; k < c.digits; ++k) {
            if (k > 0 && k % c.digits_per_line == 0) {
                text += c.line_break;
                lines += std::string_view(c.line_break).find('\n') != std::string_view::npos ? 1 : 0;
            }
            const std::size_t digit = c.digits - 1 - k;  // most significant first
            const unsigned value = (bytes[digit / 2] >> (4 * (digit % 2))) & 0x0Fu;
            text += (k % 3 == 0 ? "0123456789abcdef" : "0123456789ABCDEF")[value];
        }
        host.report.clear();
        write_program("SDR " + std::to_string(4 * c.digits) + " TDI (" + text + ");\nFOO;\n");
        syntax_pass();
        const auto foo_line = static_cast<std::uint32_t>(lines + 2);
        EXPECT_THAT(error_lines(),
                    ElementsAreArray({svf::error_line_prefix(foo_line, "FOO") + "UNKNOWN COMMAND or KEYWORD"}));
        EXPECT_THAT(first_bytes(records().sdr.tdi, byte_count), ElementsAreArray(bytes));
    }
}

TEST_F(ScanRecords, a_bad_byte_or_the_end_inside_a_long_run_of_digits_ends_the_value) {
    struct Case {
        std::string value;
        const char* error;
    };
    const std::string run(40, 'A');
    const Case cases[] = {
        {run.substr(0, 13) + "G" + run.substr(13) + ")", "Invalid SCAN DATA"},
        {run.substr(0, 13) + "\x80" + run.substr(13) + ")", "Invalid SCAN DATA"},
        {run.substr(0, 13) + ";" + run.substr(13) + ")", "Invalid SCAN DATA"},
        {run.substr(0, 13) + ")" + run.substr(13) + ";", "UNKNOWN COMMAND or KEYWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        host.report.clear();
        write_program("SDR 160 TDI (" + c.value + ";\n");
        syntax_pass();
        ASSERT_THAT(error_lines(), ::testing::Not(::testing::IsEmpty()));
        EXPECT_THAT(error_lines().front(), ::testing::EndsWith(c.error));
    }
}

TEST_F(ScanRecords, each_field_keyword_fills_its_own_vector) {
    write_program("SIR 8 SMASK (04) MASK (03) TDO (02) TDI (01);");
    syntax_pass();
    const jtag::ScanRecord& r = records().sir;
    EXPECT_EQ(r.tdi[0], 0x01);
    EXPECT_EQ(r.tdo[0], 0x02);
    EXPECT_EQ(r.mask[0], 0x03);
    EXPECT_EQ(r.smask[0], 0x04);
    EXPECT_EQ(r.mode, jtag::ScanMode::scan_io_compare);
}

TEST_F(ScanRecords, a_line_feed_inside_a_value_is_counted) {
    write_program("SDR 12 TDI (1\nA\n3);\nFOO;\n");
    syntax_pass();
    EXPECT_THAT(error_lines(), ElementsAreArray({"Line   4  FOO       UNKNOWN COMMAND or KEYWORD"}));
}

TEST_F(ScanRecords, vector_to_hex_gives_whole_bytes_most_significant_first) {
    struct Case {
        std::uint32_t bits;
        std::vector<std::uint8_t> bytes;
        const char* hex;
    };
    const Case cases[] = {
        {12, {0xA3, 0x01}, "01A3"},      {0, {0xFF}, ""},
        {1, {0x01, 0xFF}, "01"},         {8, {0x0F, 0xFF}, "0F"},
        {9, {0xFF, 0x01, 0xFF}, "01FF"}, {32, {0xEF, 0xBE, 0xAD, 0xDE}, "DEADBEEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(svf::vector_to_hex(c.bits, c.bytes), c.hex);
    }
}

TEST_F(ScanRecords, field_errors_are_reported_at_their_line) {
    struct Case {
        const char* program;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"SDR 8 TDI (12G4);\n", {"Line   1  SDR       Invalid SCAN DATA"}},
        {"SDR 8 TDI (12;", {"Line   1  SDR       Invalid SCAN DATA"}},
        {"SDR 8 TDI (12;\n", {"Line   1  SDR       Invalid SCAN DATA"}},
        {"SDR 8 TDI (12", {"Line   1  SDR       Invalid SCAN CHAIN specified, no \")\" found"}},
        {"SDR 8 TDI (12\n\n", {"Line   3  SDR       Invalid SCAN CHAIN specified, no \")\" found"}},
        // the value reader starts after the ";" and takes the next statement's first letter
        {"SDR 8 TDI;\nSIR 8 TDI (01);\n",
         {"Line   2  SDR       Invalid SCAN DATA", "Line   2  IR        UNKNOWN COMMAND or KEYWORD",
          "Line   2  8         UNKNOWN COMMAND or KEYWORD", "Line   2  TDI       UNKNOWN COMMAND or KEYWORD",
          "Line   2            UNKNOWN COMMAND or KEYWORD", "Line   2  01)       UNKNOWN COMMAND or KEYWORD"}},
        {"HDR (8) TDI(1);\n",
         {"Line   1  HDR       Invalid LENGTH specified", "Line   1  8)        UNKNOWN COMMAND or KEYWORD",
          "Line   1  TDI       UNKNOWN COMMAND or KEYWORD", "Line   1  1)        UNKNOWN COMMAND or KEYWORD"}},
        {"TIR X;\n", {"Line   1  TIR       Invalid LENGTH specified"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_THAT(syntax_errors(c.program), ElementsAreArray(c.errors));
    }
}

TEST_F(ScanRecords, invalid_scan_data_leaves_the_previous_value) {
    write_program("SDR 8 TDI (55);\nSDR 8 TDI (12G4);\n");
    syntax_pass();
    EXPECT_EQ(records().sdr.tdi[0], 0x55);
}

TEST_F(ScanRecords, header_length_8000_is_accepted_and_8001_refused) {
    for (const char* name : {"HDR", "HIR", "TDR", "TIR"}) {
        SCOPED_TRACE(name);
        const std::string n = name;
        host.report.clear();
        write_program(n + " 8000 TDI (0);\n");
        syntax_pass();
        EXPECT_THAT(error_lines(), ::testing::IsEmpty());

        host.report.clear();
        write_program(n + " 8001 TDI(0);\n");
        syntax_pass();
        const std::string prefix = "Line   1  " + n + "       ";
        EXPECT_THAT(error_lines(), ElementsAreArray(std::vector<std::string>{
                                       prefix + "Header too large", "Line   1  TDI       UNKNOWN COMMAND or KEYWORD",
                                       "Line   1  0)        UNKNOWN COMMAND or KEYWORD"}));
    }
}

TEST_F(ScanRecords, a_header_too_large_keeps_the_previous_header) {
    write_program("HDR 8 TDI (A5);\nHDR 8001;\nTIR 9000;\n");
    syntax_pass();
    EXPECT_EQ(records().hdr.length, 8u);
    EXPECT_EQ(records().hdr.mode, jtag::ScanMode::scan_out_only);
    EXPECT_EQ(records().hdr.tdi[0], 0xA5);
    EXPECT_EQ(records().tir.length, 0u);
    EXPECT_EQ(records().tir.mode, jtag::ScanMode::inactive);
}

TEST_F(ScanRecords, a_value_longer_than_its_vector_is_refused) {
    struct Case {
        std::string program;
        bool accepted;
    };
    const std::string max_data_value(2 * jtag::data_vector_capacity, 'F');
    const std::string max_header_value(2 * jtag::header_vector_capacity, 'F');
    const Case cases[] = {
        {"HDR 8000 TDI (" + max_header_value + ");", true},
        {"HDR 8000 TDI (" + max_header_value + "F);", false},
        {"SDR 2088960 TDI (" + max_data_value + ");", true},
        {"SDR 2088960 TDI (" + max_data_value + "F);", false},
        // more digits than the digit buffer holds
        {"SDR 2088960 TDI (" + max_data_value + "FFFF);", false},
        {"SIR 8 TDI (" + std::string(jtag::hex_digit_capacity + 10, '0') + "1);", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 20) + "... " + std::to_string(c.program.size()));
        host.report.clear();
        write_program("HDR 8 TDI (11);\nSDR 8 TDI (22);\nSIR 8 TDI (33);\n" + c.program + "\nFOO;\n");
        syntax_pass();
        auto expected = std::vector<std::string>{};
        if (!c.accepted) expected.push_back("Line   4  " + c.program.substr(0, 3) + "       SCAN DATA too long");
        expected.push_back("Line   5  FOO       UNKNOWN COMMAND or KEYWORD");
        EXPECT_THAT(error_lines(), ElementsAreArray(expected));
        if (c.accepted) continue;
        EXPECT_EQ(records().hdr.tdi[0], 0x11);
        EXPECT_EQ(records().sdr.tdi[0], 0x22);
        EXPECT_EQ(records().sir.tdi[0], 0x33);
    }
}

// Logging writes "scanhand.log" into the working folder: run in the test's own folder.
class ScanRecordsLog : public ScanRecords {
protected:
    ScanRecordsLog() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_);
        host.opts.logging = true;
    }
    ~ScanRecordsLog() override { std::filesystem::current_path(previous_); }

    std::vector<std::string> log_lines() const {
        std::ifstream in(dir_ / "scanhand.log", std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path previous_;
};

TEST_F(ScanRecordsLog, header_statements_log_their_length_and_mode) {
    write_program(
        "HDR 8 TDI (00) TDO (01);\n"
        "HIR 0 TDI (12) TDO (34);\n"
        "TDR 16 TDI (0000);\n"
        "TIR 0;\n"
        "TIR 9000;\n");
    syntax_pass();
    std::vector<std::string> handler_lines;
    for (const auto& line : log_lines())
        if (line.find("length: ") != std::string::npos) handler_lines.push_back(line);
    EXPECT_THAT(handler_lines,
                ElementsAreArray({"HDR  length: 8  SCAN I/O, COMPARE", "HIR  length: 0  INACTIVE",
                                  "TDR  length: 16  SCAN OUT ONLY, NO COMPARE", "TIR  length: 0  INACTIVE"}));
}

TEST_F(ScanRecordsLog, scan_statements_log_their_parts) {
    write_program("HDR 8 TDI (00);\nTDR 3 TDI (0);\nSDR 12 TDI (000);\nSIR 6 TDI (00);\n");
    syntax_pass();
    std::vector<std::string> handler_lines;
    for (const auto& line : log_lines())
        if (line.find("header: ") != std::string::npos) handler_lines.push_back(line);
    ASSERT_EQ(handler_lines.size(), 2u);
    EXPECT_THAT(handler_lines[0], ::testing::StartsWith("SDR  header: 8  data: 12  trailer: 3  ending in: "));
    EXPECT_THAT(handler_lines[1], ::testing::StartsWith("SIR  header: 0  data: 6  trailer: 0  ending in: "));
}

}  // namespace
}  // namespace tapsmith::testing
