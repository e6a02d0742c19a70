// The record of a failed scan: the differing bits as ranges and counts, the explanation, and the
// log's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jtag/scan_mismatch.hpp"
#include "jtag/scan_report.hpp"
#include "mismatch_sample.hpp"

namespace tapsmith::jtag {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CompareBits, lists_the_differing_bits_under_the_mask_as_ranges) {
    struct Case {
        const char* name;
        std::uint64_t bits;
        Bytes expected, mask, captured;
        const char* text;
    };
    const Case cases[] = {
        {"bit 0 is the first shifted", 8, {0x01}, {0xff}, {0x00}, "bit 0 differs: 1 of 8 under the mask"},
        {"neighbours join across a byte",
         16,
         {0xc0, 0x01},
         {0xff, 0xff},
         {0x00, 0x00},
         "bits 6-8 differ: 3 of 16 under the mask"},
        {"0x1A3 read as 0",
         12,
         {0xa3, 0x01},
         {0xff, 0x0f},
         {0x00, 0x00},
         "bits 0-1, 5, 7-8 differ: 5 of 12 under the mask"},
        {"a bit outside the mask is not counted", 8, {0x0f}, {0x0e}, {0x00}, "bits 1-3 differ: 3 of 3 under the mask"},
        // whole bytes are compared, as the players compare them
        {"a masked bit above the length counts", 4, {0x10}, {0xff}, {0x00}, "bit 4 differs: 1 of 8 under the mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitDifferences d;
        compare_bits(c.bits, c.expected, c.mask, c.captured, d);
        EXPECT_EQ(describe_differences(d), c.text);
    }
}

TEST(CompareBits, lists_32_ranges_and_counts_the_rest) {
    const Bytes expected(10, 0x55);  // every other bit of 80: 40 ranges
    const Bytes mask(10, 0xff);
    const Bytes captured(10, 0x00);
    BitDifferences d;
    compare_bits(80, expected, mask, captured, d);
    EXPECT_EQ(d.ranges.size(), max_listed_ranges);
    EXPECT_EQ(d.range_count, 40u);
    EXPECT_EQ(d.differing, 40u);
    const std::string text = describe_differences(d);
    EXPECT_NE(text.find(", 62 and 8 more ranges differ: 40 of 80 under the mask"), std::string::npos) << text;
}

TEST(CompareBits, never_reads_beyond_the_shortest_vector) {
    const Bytes one{0xff};
    const Bytes zero{0x00};
    BitDifferences d;
    compare_bits(4096, one, one, zero, d);
    EXPECT_EQ(d.differing, 8u);
}

TEST(ExplainMismatch, names_the_header_and_trailer_but_not_the_data) {
    EXPECT_EQ(explain_mismatch(testing::mismatch_sample()),
              (std::vector<std::string>{"Line   7  SDR       header bit 7 differs: 1 of 8 under the mask",
                                        "Line   7  SDR       bit 0 differs: 1 of 12 under the mask"}));
}

TEST(ExplainMismatch, a_known_chain_device_is_named_in_the_explanation_and_the_log_gives_it) {
    ScanMismatch m = testing::mismatch_sample();
    m.device = "chain device 2";
    EXPECT_EQ(explain_mismatch(m)[1], "Line   7  SDR       bit 0 differs: 1 of 12 under the mask (chain device 2)");
    MismatchLog log;
    log.set_device("chain device 2");
    EXPECT_EQ(log.add(0).device, "chain device 2");
    log.set_device("");
    EXPECT_EQ(log.add(0).device, "");
}

TEST(ExplainMismatch, a_first_try_that_differed_follows_its_part) {
    EXPECT_EQ(explain_mismatch(testing::mismatch_sample_with_first_try()),
              (std::vector<std::string>{"Line   7  SDR       header bit 7 differs: 1 of 8 under the mask",
                                        "Line   7  SDR       bit 0 differs: 1 of 12 under the mask",
                                        "Line   7  SDR       first try: bit 8 differs: 1 of 12 under the mask"}));
    // a part whose first try matched, and one that failed only on its first try
    ScanMismatch m = testing::mismatch_sample_with_first_try();
    MismatchPart& header = m.parts[0];
    header.first_captured = {0x81};
    compare_bits(8, header.expected, header.mask, header.first_captured, header.first_differences);
    header.first_differs = true;
    MismatchPart& data = m.parts[1];
    data.captured = data.expected;
    compare_bits(12, data.expected, data.mask, data.captured, data.differences);
    EXPECT_EQ(explain_mismatch(m),
              (std::vector<std::string>{"Line   7  SDR       header bit 7 differs: 1 of 8 under the mask",
                                        "Line   7  SDR       header first try: 8 under the mask, none differs",
                                        "Line   7  SDR       first try: bit 8 differs: 1 of 12 under the mask"}));
}

// A failed data scan of 12 bits expecting 1A3 under FF7 (bit 3 not compared), what its last try
// captured and, when it was tried again, what its first did.
class FailedScan : public ::testing::Test {
protected:
    FailedScan() {
        data.length = 12;
        data.mode = ScanMode::scan_io_compare;
        data.tdo[0] = 0xA3;
        data.tdo[1] = 0x01;
        data.mask[0] = 0xF7;
        data.mask[1] = 0x0F;
    }
    void captured(std::uint16_t last) {
        data.captured[0] = static_cast<std::uint8_t>(last);
        data.captured[1] = static_cast<std::uint8_t>(last >> 8);
    }
    // The report's lines ("N " before a line that counts as no error) and the kept record.
    std::vector<std::string> report(std::uint32_t tries, const FirstTry* first) {
        std::vector<std::string> lines;
        const std::uint32_t count = report_scan_mismatch(
            data, tries, first, [&](const std::string& text) { lines.push_back(text); },
            [&](const std::string& text) { lines.push_back("N " + text); });
        EXPECT_EQ(count, lines.size());
        record = &keep_scan_mismatch(log, sink, ScanRegister::Data, parts, "Line   3  SDR       ", tries, first, count);
        return lines;
    }
    ScanRecord header{header_vector_capacity}, data{data_vector_capacity}, trailer{header_vector_capacity};
    ScanParts parts{header, data, trailer};
    MismatchLog log;
    MismatchSink sink;
    const ScanMismatch* record = nullptr;
};

TEST_F(FailedScan, the_first_try_is_reported_and_kept_beside_the_last_when_its_bits_under_the_mask_differ) {
    struct Case {
        const char* name;
        std::uint16_t first;
        std::uint16_t last;
        bool first_line;         // " first try: " after the back line
        std::string first_text;  // the first try as the explanation gives it
    };
    const Case cases[] = {
        {"the same bits", 0x1A2, 0x1A2, false, ""},
        {"a difference in a bit the mask leaves out", 0x1AA, 0x1A2, false, ""},
        {"a difference under the mask", 0x0A3, 0x1A2, true, "bit 8 differs: 1 of 11 under the mask"},
        {"a first try that matched its part", 0x1AB, 0x000, true, "11 under the mask, none differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstTry first;
        first.captured[1] = {static_cast<std::uint8_t>(c.first), static_cast<std::uint8_t>(c.first >> 8)};
        captured(c.last);
        std::vector<std::string> expected = {"Mismatch on expected SCAN value", " sent: 01A3", " mask: 0FF7",
                                             " back: " + vector_to_hex(12, data.captured)};
        if (c.first_line) expected.push_back("N  first try: " + vector_to_hex(12, first.captured[1]));
        expected.push_back(" FAILED AFTER 4 TRIES");
        EXPECT_EQ(report(4, &first), expected);

        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->first_kept);
        EXPECT_EQ(record->report_lines, expected.size());
        const MismatchPart& part = record->part(ScanPartKind::Data);
        EXPECT_EQ(part.first_captured, first.captured[1]);
        EXPECT_EQ(part.first_differs, c.first_line);
        EXPECT_EQ(record->first_differs(), c.first_line);
        if (c.first_line) {
            EXPECT_EQ(describe_first_try(part), c.first_text);
        }
        EXPECT_EQ(explain_mismatch(*record).size(), c.first_line ? 2u : 1u);
    }
}

TEST_F(FailedScan, a_single_try_keeps_and_reports_no_first_try) {
    captured(0x1A2);
    EXPECT_EQ(report(1, nullptr), (std::vector<std::string>{"Mismatch on expected SCAN value", " sent: 01A3",
                                                            " mask: 0FF7", " back: 01A2", " FAILED AFTER 1 TRY"}));
    EXPECT_FALSE(record->first_kept);
    EXPECT_TRUE(record->part(ScanPartKind::Data).first_captured.empty());
}

// The bits of a first try count towards the log's budget, and a record that reuses a dropped
// one's storage keeps no first try of the one before.
TEST_F(FailedScan, the_first_tries_are_held_within_the_logs_budget) {
    data.length = max_kept_bits;  // 8192 bytes of each vector kept
    FirstTry first;
    first.captured[1].assign(bytes_for_bits(max_kept_bits), 0xFF);
    const std::uint64_t with_first = 4ull * bytes_for_bits(max_kept_bits);
    const std::uint64_t fit = MismatchLog::max_bytes / with_first;
    for (std::uint64_t k = 0; k < fit + 10; ++k) report(2, &first);
    EXPECT_EQ(log.size(), fit);
    std::uint64_t held = 0;
    for (std::uint64_t n = 11; n < fit + 11; ++n) {
        const ScanMismatch* m = log.find(n);
        ASSERT_NE(m, nullptr);
        for (const MismatchPart& p : m->parts)
            held += p.expected.size() + p.mask.size() + p.captured.size() + p.first_captured.size();
    }
    EXPECT_LE(held, MismatchLog::max_bytes);
    report(1, nullptr);
    EXPECT_FALSE(record->first_kept);
    EXPECT_TRUE(record->part(ScanPartKind::Data).first_captured.empty());
    EXPECT_FALSE(record->part(ScanPartKind::Data).first_differs);
    EXPECT_EQ(record->part(ScanPartKind::Data).first_differences.differing, 0u);
}

TEST(MismatchLog, keeps_the_last_1000_records) {
    MismatchLog log;
    for (int i = 0; i < 1001; ++i) log.add(0);
    EXPECT_EQ(log.size(), MismatchLog::max_records);
    EXPECT_EQ(log.find(1), nullptr);
    ASSERT_NE(log.find(2), nullptr);
    EXPECT_EQ(log.find(2)->number, 2u);
    EXPECT_EQ(log.find(1001)->number, 1001u);
    EXPECT_EQ(log.find(1002), nullptr);
    log.clear();
    EXPECT_EQ(log.add(0).number, 1u);
}

TEST(MismatchLog, drops_the_oldest_when_their_bits_exceed_the_budget) {
    MismatchLog log;
    const std::uint64_t quarter = MismatchLog::max_bytes / 4;
    for (int i = 0; i < 6; ++i) {
        ScanMismatch& m = log.add(quarter);
        m.parts[1].expected.assign(quarter, 0);
    }
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log.find(2), nullptr);
    EXPECT_NE(log.find(3), nullptr);
}

}  // namespace
}  // namespace tapsmith::jtag
