// The record of a failed scan: the differing bits as ranges and counts, the explanation, the
// rows of the mismatch view, and the log's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/scan_mismatch.hpp"

namespace tapsmith::run {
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
        {"neighbours join across a byte", 16, {0xc0, 0x01}, {0xff, 0xff}, {0x00, 0x00},
         "bits 6-8 differ: 3 of 16 under the mask"},
        {"0x1A3 read as 0", 12, {0xa3, 0x01}, {0xff, 0x0f}, {0x00, 0x00},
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

// A header that differs too, beside the data: 8 header bits, 12 data bits, no trailer.
ScanMismatch sample() {
    ScanMismatch m;
    m.location = "Line   7  SDR       ";
    m.tries = 3;
    m.report_lines = 5;
    MismatchPart& header = m.parts[0];
    header = {ScanPartKind::Header, 8, true, 8, {0x81}, {0xff}, {0x01}, {}};
    compare_bits(8, header.expected, header.mask, header.captured, header.differences);
    MismatchPart& data = m.parts[1];
    data = {ScanPartKind::Data, 12, true, 12, {0xa3, 0x01}, {0xff, 0x0f}, {0xa2, 0x01}, {}};
    compare_bits(12, data.expected, data.mask, data.captured, data.differences);
    m.parts[2].kind = ScanPartKind::Trailer;
    return m;
}

TEST(ExplainMismatch, names_the_header_and_trailer_but_not_the_data) {
    EXPECT_EQ(explain_mismatch(sample()),
              (std::vector<std::string>{"Line   7  SDR       header bit 7 differs: 1 of 8 under the mask",
                                        "Line   7  SDR       bit 0 differs: 1 of 12 under the mask"}));
}

TEST(ExplainMismatch, a_known_chain_device_is_named_in_the_explanation_and_the_view) {
    ScanMismatch m = sample();
    m.device = "chain device 2";
    EXPECT_EQ(explain_mismatch(m)[1], "Line   7  SDR       bit 0 differs: 1 of 12 under the mask (chain device 2)");
    EXPECT_EQ(mismatch_rows_text(m).substr(0, mismatch_rows_text(m).find('\n')),
              "Line   7  SDR: data register scan, 3 tries, chain device 2");
    MismatchLog log;
    log.set_device("chain device 2");
    EXPECT_EQ(log.add(0).device, "chain device 2");
    log.set_device("");
    EXPECT_EQ(log.add(0).device, "");
}

TEST(MismatchRows, show_each_part_under_a_ruler_with_the_differing_bits_marked) {
    EXPECT_EQ(mismatch_rows_text(sample()),
              "Line   7  SDR: data register scan, 3 tries\n"
              "header (HDR): 8 bits, bit 7 differs: 1 of 8 under the mask\n"
              "data (SDR): 12 bits, bit 0 differs: 1 of 12 under the mask\n"
              "\n"
              "header\n"
              "bit       0\n"
              "expected  10000001\n"
              "mask      11111111\n"
              "captured  10000000\n"
              "differ           ^\n"
              "\n"
              "data\n"
              "bit       0        8\n"
              "expected  11000101 1000\n"
              "mask      11111111 1111\n"
              "captured  01000101 1000\n"
              "differ    ^\n");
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
}  // namespace tapsmith::run
