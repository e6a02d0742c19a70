// The JTAG operations small programs hand to the port: bits, order, headers and trailers, end
// states, captures and comparisons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stapl_fakes.hpp"

namespace tapsmith::stapl {
namespace {

using testing::play;
using testing::stapl_main;

struct ScanCase {
    const char* name;
    std::string program;
    std::vector<std::string> replies;
    std::vector<std::string> port;
    std::vector<std::string> out;
};

TEST(StaplScans, programs_hand_their_operations_to_the_port_in_order) {
    const std::vector<ScanCase> table = {
        {"IR and DR with padding, capture and a comparison under a mask",
         stapl_main("BOOLEAN id[32];\nBOOLEAN ok;\nIRSTOP IRPAUSE;\nDRSTOP DRPAUSE;\nPREIR 2;\nPOSTDR 3, #101;\n"
                    "STATE RESET IDLE;\nIRSCAN 10, $006;\n"
                    "DRSCAN 32, $FFFFFFFF, CAPTURE id[], COMPARE $020F20DD, $0FFFFFFF, ok;\n"
                    "WAIT IDLE, 5 CYCLES, 20 USEC, IRPAUSE;\nWAIT 7 USEC;\nWAIT RESET, 5 CYCLES;\nFREQUENCY 1000000;\n"
                    "FREQUENCY;\nEXPORT \"IDCODE\", id[];\nPRINT ok;"),
         {"120F20DD"},
         {"STATE RESET", "STATE IDLE", "IR 10 006 header 2:3 -> IRPAUSE",
          "DR 32 FFFFFFFF trailer 3:5 -> DRPAUSE capture", "WAIT IDLE 5 cycles 20 us -> IRPAUSE",
          "WAIT IDLE 0 cycles 7 us -> IDLE", "WAIT RESET 5 cycles 0 us -> RESET", "FREQUENCY 1000000", "FREQUENCY 0"},
         {"IDCODE = 120F20DD", "1", "exit 0"}},
        {"a comparison that fails clears its flag",
         stapl_main("BOOLEAN ok = 1;\nBOOLEAN m[8] = $0F;\nDRSCAN 8, $00, COMPARE $05, m[], ok;\nPRINT ok;"),
         {"04"},
         {"DR 8 00 -> IDLE capture"},
         {"0", "exit 0"}},
        {"a comparison reaches the top bits of a part byte and no further than its mask",
         stapl_main("BOOLEAN ok;\nDRSCAN 12, $000, COMPARE $800, $FFF, ok;\nPRINT ok;\n"
                    "DRSCAN 12, $000, COMPARE $800, $7FF, ok;\nPRINT ok;\nDRSCAN 12, $000, COMPARE $800, $FFF, "
                    "ok;\nPRINT ok;"),
         {"800", "000", "000"},
         {"DR 12 000 -> IDLE capture", "DR 12 000 -> IDLE capture", "DR 12 000 -> IDLE capture"},
         {"1", "1", "0", "exit 0"}},
        {"a comparison flag may be an array element",
         stapl_main("BOOLEAN f[2];\nDRSCAN 4, $A, COMPARE $A, $F, f[1];\nPRINT f[1], f[0];"),
         {},
         {"DR 4 A -> IDLE capture"},
         {"10", "exit 0"}},
        {"slices at an offset are shifted element 0 first",
         stapl_main("BOOLEAN big[24] = $ABCDEF;\nBOOLEAN c[24];\nDRSCAN 8, big[15..8], CAPTURE c[19..12];\n"
                    "PRINT INT(c[23..0]);"),
         {"5A"},
         {"DR 8 CD -> IDLE capture"},
         {"368640", "exit 0"}},
        {"an integer expression scans its bits",
         stapl_main("INTEGER op = 6;\nIRSCAN 10, BOOL(op);\nIRSCAN 4, op + 1;"),
         {},
         {"IR 10 006 -> IDLE", "IR 4 7 -> IDLE"},
         {"exit 0"}},
        {"Jam 1.x PADDING, BIN, HEX and slices from 0 up",
         "BOOLEAN I[10] = BIN 1001101000;\nBOOLEAN D[32];\nIRSTOP IRPAUSE;\nPADDING 1, 2, 3, 4;\nSTATE RESET;\n"
         "IRSCAN 10, I[0..9];\nDRSCAN 32, HEX FFFFFFFF, CAPTURE D[0..31];\nPRINT INT(D[0..15]);\nEXIT 0;\n",
         {"0000ABCD"},
         {"STATE RESET", "IR 10 059 header 2:3 trailer 4:F -> IRPAUSE",
          "DR 32 FFFFFFFF header 1:0 trailer 3:0 -> IDLE capture"},
         {"43981", "exit 0"}},
        {"Jam 1.x bare hex as scan data",
         "IRSCAN 10, 3FF;\nDRSTOP DRPAUSE;\nDRSCAN 8, 0A;\n",
         {},
         {"IR 10 3FF -> IDLE", "DR 8 0A -> DRPAUSE"},
         {"exit 0"}},
        {"STATE through a shift state, in its order",
         stapl_main("STATE DRSHIFT;\nstate idle drpause IRPAUSE reset;"),
         {},
         {"STATE DRSHIFT", "STATE IDLE", "STATE DRPAUSE", "STATE IRPAUSE", "STATE RESET"},
         {"exit 0"}},
        {"padding switched off again",
         stapl_main("PREDR 4, $F;\nDRSCAN 2, #10;\nPREDR 0;\nDRSCAN 2, #01;"),
         {},
         {"DR 2 2 header 4:F -> IDLE", "DR 2 1 -> IDLE"},
         {"exit 0"}},
    };
    for (const ScanCase& c : table) {
        SCOPED_TRACE(c.name);
        testing::RecordingPort port;
        port.replies.assign(c.replies.begin(), c.replies.end());
        const testing::Played p = play(c.program, {}, &port);
        ASSERT_EQ(p.load_error, "");
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.out, c.out);
    }
}

// A scan of a whole array goes to the port from the array itself, however long it is.
TEST(StaplScans, a_long_scan_shifts_every_bit_and_captures_them) {
    const std::string program = stapl_main(
        "BOOLEAN big[6000000];\nbig[5999999..5999968] = $DEADBEEF;\nbig[31..0] = $12345678;\n"
        "DRSCAN 6000000, big[], CAPTURE big[];\nPRINT INT(big[5999999..5999968]) == INT($DEADBEEF), "
        "INT(big[31..0]) == INT($12345678);");
    testing::RecordingPort port;
    const testing::Played p = play(program, {}, &port);
    ASSERT_EQ(p.load_error, "");
    EXPECT_EQ(port.data_bits, 6000000u);
    ASSERT_EQ(port.log.size(), 1u);
    const std::string& line = port.log[0];
    EXPECT_EQ(line.substr(0, 19), "DR 6000000 DEADBEEF");
    EXPECT_EQ(line.substr(line.size() - 32), "0000000012345678 -> IDLE capture");
    EXPECT_EQ(p.out, (std::vector<std::string>{"11", "exit 0"}));
}

}  // namespace
}  // namespace tapsmith::stapl
