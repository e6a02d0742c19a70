// The looks at an SVF file before it is played: which first compared scans count as its IDCODE
// check, and which of its statements is a header or trailer of its own.
#include <gtest/gtest.h>

#include "svf_player/chain_statements.hpp"

namespace tapsmith::svf {
namespace {

using jtag::IdcodeCheck;

std::optional<IdcodeCheck> check_of(std::string_view text) {
    IdcodeCheckFinder finder;
    // fed in two pieces, split inside a statement
    finder.feed(text.substr(0, text.size() / 2));
    finder.feed(text.substr(text.size() / 2));
    return finder.check();
}

TEST(IdcodeCheckShapes, the_first_compared_32_bit_scan_after_an_instruction_scan) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::uint32_t> expected;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"Xilinx iMPACT",
         "TIR 0 ;\nSIR 8 TDI (01) SMASK (ff) ;\nSDR 32 TDI (00000000) SMASK (ffffffff) TDO (f6e5f093) "
         "MASK (0fff8fff) ;\n",
         0xf6e5f093, 0x0fff8fff},
        {"Lattice Diamond, split over lines",
         "SIR\t8\tTDI  (E0);\nSDR\t32\tTDI  (00000000)\n\t\tTDO  (012B9043)\n"
         "\t\tMASK (FFFFFFFF);\n",
         0x012B9043, 0xFFFFFFFF},
        {"no MASK compares every bit", "sir 10 tdi (059);\nsdr 32 tdi (ffffffff)\n\ttdo (0150803f);\n", 0x0150803F,
         0xFFFFFFFF},
        {"comments are passed over",
         "! SDR 32 TDI (0) TDO (11111111);\nSIR 4 TDI (1); // SDR 32 TDO(3)\n"
         "SDR 32 TDI (0) TDO (0000000F);\n",
         0x0000000F, 0xFFFFFFFF},
        {"uncompared scans before it",
         "SIR 8 TDI (01);\nSDR 8 TDI (00);\nSDR 32 TDI (0) TDO (41112043) MASK "
         "(FFFFFFFF);\n",
         0x41112043, 0xFFFFFFFF},
        {"no instruction scan before it", "SDR 32 TDI (0) TDO (41112043);\n", std::nullopt, 0},
        {"the first compared scan is not 32 bits",
         "SIR 8 TDI (01);\nSDR 16 TDI (0) TDO (FFFF);\nSIR 8 TDI (01);\n"
         "SDR 32 TDI (0) TDO (41112043);\n",
         std::nullopt, 0},
        {"bit 0 clear under the mask is no IDCODE", "SIR 8 TDI (01);\nSDR 32 TDI (0) TDO (12345678);\n", std::nullopt,
         0},
        {"the IDCODE's version masked off", "SIR 8 TDI (01);\nSDR 32 TDI(00000000) TDO(05A131CF) MASK(0DFFFFFF);\n",
         0x05A131CF, 0x0DFFFFFF},
    };
    for (const Case& c : cases) {
        const auto check = check_of(c.text);
        ASSERT_EQ(check.has_value(), c.expected.has_value()) << c.name;
        if (!check) continue;
        EXPECT_EQ(check->expected, *c.expected) << c.name;
        EXPECT_EQ(check->mask, c.mask) << c.name;
    }
}

TEST(OwnPadding, the_first_header_or_trailer_with_bits_and_its_line) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"none", "SIR 8 TDI (01);\nSDR 32 TDI (0);\n", std::nullopt},
        {"lengths of 0 are no header", "HIR 0;\nhdr 00 ;\nTIR 0 TDI ();\nSIR 8 TDI (01);\n", std::nullopt},
        {"the first one counts, any case", "SIR 8 TDI (01);\n\n  tdr 2 TDI (0);\nHIR 4 TDI (F);\n", "TDR 2 (line 3)"},
        {"split over lines", "HIR\n  8\n  TDI (FF);\n", "HIR 8 (line 1)"},
        {"in a comment it is no statement", "! HIR 8 TDI (FF);\n// HDR 1;\nSIR 8 TDI (01);\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnPaddingFinder finder;
        const std::string_view text(c.text);
        // fed in two pieces, split inside a statement
        finder.feed(text.substr(0, text.size() / 2));
        finder.feed(text.substr(text.size() / 2));
        EXPECT_EQ(finder.found(), c.found);
    }
}

}  // namespace
}  // namespace tapsmith::svf
