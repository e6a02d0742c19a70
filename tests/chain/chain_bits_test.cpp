// ChainBits: a whole-chain scan's bits split among the devices of a known chain, as the
// instructions loaded leave the data registers; the devices named for a failed scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/chain_bits.hpp"

namespace tapsmith::jtag {
namespace {

// Devices 0, 1, 2 from TDO with IR lengths 4, 8 and 6.
ChainDescription chain() { return ChainDescription{{4, 8, 6}}; }

// An instruction scan whose data part shifts `bits` ("1111" first shifted first).
void load(ChainBits& bits, const std::string& shifted) {
    ScanRecord none(1), data(64), none_after(1);
    data.length = static_cast<std::uint32_t>(shifted.size());
    for (std::size_t i = 0; i < shifted.size(); ++i)
        if (shifted[i] == '1') data.tdi[i >> 3] = static_cast<std::uint8_t>(data.tdi[i >> 3] | 1u << (i & 7));
    bits.instruction_scan(ScanParts{none, data, none_after});
}

// A failed scan of parts of the given lengths (header, data, trailer) whose differing bits are
// `ranges` of the part `failed`.
jtag::ScanMismatch failed_scan(bool instruction, std::array<std::uint32_t, 3> lengths, int failed,
                               std::vector<jtag::BitRange> ranges) {
    jtag::ScanMismatch m;
    m.instruction = instruction;
    for (int k = 0; k < 3; ++k) {
        jtag::MismatchPart& p = m.parts[static_cast<std::size_t>(k)];
        p.kind = static_cast<jtag::ScanPartKind>(k);
        p.length = lengths[static_cast<std::size_t>(k)];
        p.compared = k == failed;
        if (k != failed) continue;
        p.differences.ranges = ranges;
        p.differences.range_count = ranges.size();
        for (const jtag::BitRange& r : ranges) p.differences.differing += r.last - r.first + 1;
    }
    return m;
}

// Ones for every device: the chain's 18 instruction bits, device 2's first.
const std::string all_bypass(18, '1');
// Devices 0 and 2 in BYPASS, device 1 loaded with 0x01 (a register of unknown length).
const std::string middle_chosen =
    "1111"
    "10000000"
    "111111";

TEST(ChainBits, instruction_scans_split_by_the_ir_lengths) {
    ChainBits bits(chain());
    struct Case {
        const char* name;
        std::array<std::uint32_t, 3> lengths;
        int failed;
        std::vector<jtag::BitRange> ranges;
        const char* owners;
    };
    const Case cases[] = {
        {"a bit of the second device", {0, 18, 0}, 1, {{5, 5}}, "chain device 1"},
        {"a range across two devices", {0, 18, 0}, 1, {{2, 4}}, "chain devices 0 and 1"},
        {"three devices", {0, 18, 0}, 1, {{0, 0}, {6, 6}, {17, 17}}, "chain devices 0, 1 and 2"},
        // HIR 4 and TIR 6 of a file that plays the whole chain: the trailer's bits come out last
        {"the header's bits belong to device 0", {4, 8, 6}, 0, {{3, 3}}, "chain device 0"},
        {"the trailer's bits belong to device 2", {4, 8, 6}, 2, {{0, 0}}, "chain device 2"},
        // past the chain come the bits shifted in: no device holds them
        {"beyond the chain", {0, 20, 0}, 1, {{18, 18}}, ""},
        {"within and beyond", {0, 20, 0}, 1, {{5, 5}, {19, 19}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bits.owners(failed_scan(true, c.lengths, c.failed, c.ranges)), c.owners);
    }
}

TEST(ChainBits, data_scans_split_by_the_registers_the_instructions_chose) {
    struct Case {
        const char* name;
        std::string loaded;  // the instruction scan before, "" for none since the reset
        std::uint32_t length;
        std::vector<jtag::BitRange> ranges;
        const char* owners;
    };
    const Case cases[] = {
        {"all in BYPASS: one bit each", all_bypass, 3, {{1, 1}}, "chain device 1"},
        {"all in BYPASS, a bit beyond", all_bypass, 5, {{4, 4}}, ""},
        // BYPASS around device 1: the scan's length settles its register's
        {"the middle register's bits", middle_chosen, 34, {{1, 32}}, "chain device 1"},
        {"the bypass bit after it", middle_chosen, 34, {{33, 33}}, "chain device 2"},
        {"the bypass bit before it", middle_chosen, 34, {{0, 0}}, "chain device 0"},
        // after a reset no register is known (IDCODE or BYPASS, and which is not known here)
        {"nothing loaded", "", 34, {{33, 33}}, ""},
        // two registers not known: the ends are placed, the bits between are not
        {"two chosen, the last in BYPASS",
         "1000"
         "10000000"
         "111111",
         40,
         {{39, 39}},
         "chain device 2"},
        {"two chosen, a bit between",
         "1000"
         "10000000"
         "111111",
         40,
         {{10, 10}},
         ""},
        // a short instruction scan leaves device 0 (nearest TDO) with what it held before
        {"a short instruction scan",
         "10000000"
         "111111",
         34,
         {{33, 33}},
         "chain device 2"},
        {"a short instruction scan, device 0",
         "10000000"
         "111111",
         34,
         {{0, 0}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainBits bits(chain());
        if (!c.loaded.empty()) load(bits, c.loaded);
        EXPECT_EQ(bits.owners(failed_scan(false, {0, c.length, 0}, 1, c.ranges)), c.owners);
    }
}

TEST(ChainBits, a_reset_forgets_the_registers) {
    ChainBits bits(chain());
    load(bits, all_bypass);
    const jtag::ScanMismatch m = failed_scan(false, {0, 3, 0}, 1, {{2, 2}});
    EXPECT_EQ(bits.owners(m), "chain device 2");
    bits.reset();
    EXPECT_EQ(bits.owners(m), "");
}

}  // namespace
}  // namespace tapsmith::jtag
