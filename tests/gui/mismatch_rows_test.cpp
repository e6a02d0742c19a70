// The rows of the mismatch view: each part under a ruler, the differing bits marked, the chain
// device in the head line.
#include <gtest/gtest.h>

#include <string>

#include "gui/mismatch_rows.hpp"
#include "mismatch_sample.hpp"

namespace tapsmith::gui {
namespace {

using testing::mismatch_sample;

TEST(MismatchRows, a_known_chain_device_is_named_in_the_head_line) {
    jtag::ScanMismatch m = mismatch_sample();
    m.device = "chain device 2";
    EXPECT_EQ(mismatch_rows_text(m).substr(0, mismatch_rows_text(m).find('\n')),
              "Line   7  SDR: data register scan, 3 tries, chain device 2");
}

TEST(MismatchRows, show_each_part_under_a_ruler_with_the_differing_bits_marked) {
    EXPECT_EQ(mismatch_rows_text(mismatch_sample()),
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

}  // namespace
}  // namespace tapsmith::gui
