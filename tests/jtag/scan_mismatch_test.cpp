// The record of a failed scan: the differing bits as ranges and counts, the explanation, and the
// log's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jtag/scan_mismatch.hpp"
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
