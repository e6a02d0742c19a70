// The chain table shows devices.conf's names as text: a control byte in a name is shown as
// \xHH, never sent to the terminal.
#include <gtest/gtest.h>

#include <string>

#include "chain/chain_detect.hpp"

namespace tapsmith::jtag {
namespace {

TEST(ChainTableEscapes, names_show_their_control_bytes_escaped) {
    struct Case {
        std::string name;
        const char* shown;
    };
    const Case cases[] = {
        {"ATF1508AS", "ATF1508AS"},
        {"\x1b[31mRed\x1b[0m part", "\\x1B[31mRed\\x1B[0m part"},
        {"bell\x07 and \x7f", "bell\\x07 and \\x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ChainReading reading;
        DetectedDevice d;
        d.idcode = 0x0150803F;
        d.ir_length = 10;
        d.name = c.name;
        reading.devices.push_back(d);
        EXPECT_EQ(chain_table_row(reading, 0).name, c.shown);
        const std::string table = format_chain_table(reading);
        EXPECT_NE(table.find(std::string(" ") + c.shown + "\n"), std::string::npos) << table;
        EXPECT_EQ(table.find('\x1b'), std::string::npos);
    }
}

}  // namespace
}  // namespace tapsmith::jtag
