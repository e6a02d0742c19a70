// What preflight says about a chain that differs from the run's expectations.
#include <gtest/gtest.h>

#include "chain/preflight.hpp"

namespace tapsmith::jtag {
namespace {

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
              std::string::npos)
        << *wrong_part;
    EXPECT_NE(wrong_part->find("found 0x0151803F (Atmel, part 0x1518, version 0)"), std::string::npos);
    EXPECT_FALSE(preflight_problem(chain_of({0x0150803F}, {10}), nullptr, std::nullopt, atmel));
    // the version nibble masked off
    EXPECT_FALSE(
        preflight_problem(chain_of({0x3150803F}, {10}), nullptr, std::nullopt, IdcodeCheck{0x0150803F, 0x0FFFFFFF, 1}));
    // with several devices the check applies to the chosen one only
    const auto chain = chain_of({0x0C0FFEE1, 0x0150803F, std::nullopt}, {5, 10, 4});
    EXPECT_FALSE(preflight_problem(chain, nullptr, std::nullopt, atmel));
    EXPECT_FALSE(preflight_problem(chain, nullptr, 1, atmel));
    EXPECT_TRUE(preflight_problem(chain, nullptr, 0, atmel));
    EXPECT_NE(preflight_problem(chain, nullptr, 2, atmel)->find("found no IDCODE (BYPASS)"), std::string::npos);
    const ChainDescription given{{5, 10, 4}};
    EXPECT_FALSE(preflight_problem(chain, &given, 1, atmel));
    const ChainDescription other{{5, 10}};
    EXPECT_NE(preflight_problem(chain, &other, 1, atmel)
                  ->find("given as 5,10 (IR lengths), but 3 devices were found "
                         "with 5,10,4"),
              std::string::npos);
}

}  // namespace
}  // namespace tapsmith::jtag
