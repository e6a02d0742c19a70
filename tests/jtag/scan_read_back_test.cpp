// ScanReadBack: asked lines found by their bytes in the file, statements matched by the bytes
// they take, the captured bits kept in hex.
#include <gtest/gtest.h>

#include "jtag/scan_read_back.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::jtag {
namespace {

TEST(ScanReadBack, finds_lines_as_an_editor_counts_them_and_matches_statements_by_their_bytes) {
    testing::ScratchFolder folder;
    // line 1 is bytes 0-12, line 2 (ended by CR LF) 13-23, line 3 24-31, line 4 (empty) 32, line 5 33-38
    const std::string path = folder.write("f.svf", "STATE RESET;\nSDR 8 TDI\r\n  (A5);\n\nSIR 4;");
    ScanReadBack read_back({3, 2, 5, 3, 6, 4});
    ASSERT_TRUE(read_back.find_lines(path));
    ASSERT_EQ(read_back.scans().size(), 5u) << "a line asked twice is one scan";
    // the SDR statement takes bytes 13 to 30: lines 2 and 3
    EXPECT_TRUE(read_back.wanted(13, 30));
    EXPECT_TRUE(read_back.wanted(32, 32)) << "an empty line is its line feed";
    EXPECT_FALSE(read_back.wanted(0, 12)) << "line 1 was not asked for";
    ScanRecord data(4);
    data.length = 8;
    data.captured[0] = 0x5A;
    read_back.keep(13, 30, false, data);
    const auto& scans = read_back.scans();
    EXPECT_EQ(scans[0].line, 3u);
    EXPECT_TRUE(scans[0].made);
    EXPECT_EQ(scans[0].captured_hex, "5A");
    EXPECT_TRUE(scans[1].made) << "line 2 is the same statement";
    EXPECT_FALSE(scans[2].made);
    EXPECT_EQ(scans[3].begin, -1) << "the file has no line 6";
    EXPECT_FALSE(read_back.find_lines(folder.file("absent.svf")));
}

}  // namespace
}  // namespace tapsmith::jtag
