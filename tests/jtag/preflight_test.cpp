// Which first compared scans count as a file's IDCODE check, and what preflight says about a
// chain that differs from the run's expectations.
#include <gtest/gtest.h>

#include "jtag/preflight.hpp"

namespace tapsmith::jtag {
namespace {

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
        {"Xilinx iMPACT", "TIR 0 ;\nSIR 8 TDI (01) SMASK (ff) ;\nSDR 32 TDI (00000000) SMASK (ffffffff) TDO (f6e5f093) "
                          "MASK (0fff8fff) ;\n", 0xf6e5f093, 0x0fff8fff},
        {"Lattice Diamond, split over lines", "SIR\t8\tTDI  (E0);\nSDR\t32\tTDI  (00000000)\n\t\tTDO  (012B9043)\n"
                                              "\t\tMASK (FFFFFFFF);\n", 0x012B9043, 0xFFFFFFFF},
        {"no MASK compares every bit", "sir 10 tdi (059);\nsdr 32 tdi (ffffffff)\n\ttdo (0150803f);\n", 0x0150803F,
         0xFFFFFFFF},
        {"comments are passed over", "! SDR 32 TDI (0) TDO (11111111);\nSIR 4 TDI (1); // SDR 32 TDO(3)\n"
                                     "SDR 32 TDI (0) TDO (0000000F);\n", 0x0000000F, 0xFFFFFFFF},
        {"uncompared scans before it", "SIR 8 TDI (01);\nSDR 8 TDI (00);\nSDR 32 TDI (0) TDO (41112043) MASK "
                                       "(FFFFFFFF);\n", 0x41112043, 0xFFFFFFFF},
        {"no instruction scan before it", "SDR 32 TDI (0) TDO (41112043);\n", std::nullopt, 0},
        {"the first compared scan is not 32 bits", "SIR 8 TDI (01);\nSDR 16 TDI (0) TDO (FFFF);\nSIR 8 TDI (01);\n"
                                                   "SDR 32 TDI (0) TDO (41112043);\n", std::nullopt, 0},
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

ChainReading chain_of(std::vector<std::optional<std::uint32_t>> ids, std::vector<std::uint32_t> irs) {
    ChainReading r;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        DetectedDevice d;
        d.idcode = ids[k];
        d.ir_length = irs[k];
        r.devices.push_back(d);
    }
    return r;
}

TEST(Preflight, names_expected_and_found_idcodes_decoded_and_the_chain_that_differs) {
    const IdcodeCheck atmel{0x0150803F, 0xFFFFFFFF, 19};
    const auto wrong_part = preflight_problem(chain_of({0x0151803F}, {10}), nullptr, std::nullopt, atmel);
    ASSERT_TRUE(wrong_part);
    EXPECT_NE(wrong_part->find("line 19 of the file expects IDCODE 0x0150803F (Atmel, part 0x1508, version 0)"),
              std::string::npos) << *wrong_part;
    EXPECT_NE(wrong_part->find("found 0x0151803F (Atmel, part 0x1518, version 0)"), std::string::npos);
    EXPECT_FALSE(preflight_problem(chain_of({0x0150803F}, {10}), nullptr, std::nullopt, atmel));
    // the version nibble masked off
    EXPECT_FALSE(preflight_problem(chain_of({0x3150803F}, {10}), nullptr, std::nullopt,
                                   IdcodeCheck{0x0150803F, 0x0FFFFFFF, 1}));
    // with several devices the check applies to the chosen one only
    const auto chain = chain_of({0x0C0FFEE1, 0x0150803F, std::nullopt}, {5, 10, 4});
    EXPECT_FALSE(preflight_problem(chain, nullptr, std::nullopt, atmel));
    EXPECT_FALSE(preflight_problem(chain, nullptr, 1, atmel));
    EXPECT_TRUE(preflight_problem(chain, nullptr, 0, atmel));
    EXPECT_NE(preflight_problem(chain, nullptr, 2, atmel)->find("found no IDCODE (BYPASS)"), std::string::npos);
    const ChainDescription given{{5, 10, 4}};
    EXPECT_FALSE(preflight_problem(chain, &given, 1, atmel));
    const ChainDescription other{{5, 10}};
    EXPECT_NE(preflight_problem(chain, &other, 1, atmel)->find("given as 5,10 (IR lengths), but 3 devices were found "
                                                               "with 5,10,4"),
              std::string::npos);
}

}  // namespace
}  // namespace tapsmith::jtag
