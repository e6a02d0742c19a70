// The first try of a retried SDR: on the simulated memory device, whose READ register steps on
// to the next word at every Update-DR, each try reads another word. The report shows the first
// try's capture beside the last when they differ, and the record keeps both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/player_fixture.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

using ::testing::ElementsAreArray;

// Erases, programs the words 11111111 to 44444444 from address 0 and starts reading there;
// the statement on line 18 follows.
constexpr const char* four_words =
    "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSTATE IDLE;\n"
    "SIR 8 TDI (05);\nRUNTEST 100 TCK;\n"
    "SIR 8 TDI (02);\nSDR 8 TDI (00);\nSIR 8 TDI (03);\n"
    "SDR 32 TDI (11111111);\nSDR 32 TDI (22222222);\nSDR 32 TDI (33333333);\nSDR 32 TDI (44444444);\n"
    "SIR 8 TDI (02);\nSDR 8 TDI (00);\nSIR 8 TDI (04);\n";

class FirstTry : public PlayerFixture {
protected:
    FirstTry() {
        host.opts.device = run::Device::Corvex;
        host.opts.retry_text = "3";
    }
    const SimEnvironment sim{"device = memory idcode=0x1A5E5A01\n"};
};

TEST_F(FirstTry, a_retried_scan_reports_its_first_capture_only_when_it_differs_from_the_last) {
    struct Case {
        const char* name;
        std::string statement;            // line 18
        std::vector<std::string> lines;   // after the location
        std::vector<std::uint8_t> first;  // the record's first capture of the data part
    };
    const Case cases[] = {
        {"each try reads the next word",
         "SDR 32 TDI (0) TDO (11111110) MASK (FFFFFFFF);\n",
         {"Mismatch on expected SCAN value", " sent: 11111110", " mask: FFFFFFFF", " back: 33333333",
          " first try: 11111111", " FAILED AFTER 3 TRIES"},
         {0x11, 0x11, 0x11, 0x11}},
        {"the words differ only where the mask leaves them out",
         "SDR 32 TDI (0) TDO (88888888) MASK (88888888);\n",
         {"Mismatch on expected SCAN value", " sent: 88888888", " mask: 88888888", " back: 33333333",
          " FAILED AFTER 3 TRIES"},
         {0x11, 0x11, 0x11, 0x11}},
        {"the IDCODE reads the same every time",
         "SIR 8 TDI (01);\nSDR 32 TDI (0) TDO (1A5E5A00) MASK (FFFFFFFF);\n",
         {"Mismatch on expected SCAN value", " sent: 1A5E5A00", " mask: FFFFFFFF", " back: 1A5E5A01",
          " FAILED AFTER 3 TRIES"},
         {0x01, 0x5A, 0x5E, 0x1A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.mismatches.clear();
        host.mismatch_at.clear();
        const auto errors = execute_errors(four_words + c.statement);
        const std::string location = c.statement.rfind("SIR", 0) == 0 ? "Line  19  SDR       " : "Line  18  SDR       ";
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(location + line);
        EXPECT_THAT(errors, ElementsAreArray(expected));
        // the first try's line counts as no error
        EXPECT_EQ(player->statistics().error_count, 5u);

        ASSERT_EQ(host.mismatches.size(), 1u);
        const jtag::ScanMismatch& m = host.mismatches[0];
        EXPECT_EQ(m.tries, 3u);
        EXPECT_TRUE(m.first_kept);
        EXPECT_EQ(m.report_lines, c.lines.size());
        // the record comes right after its lines, the first of them "Mismatch ..."
        EXPECT_EQ(host.report[host.mismatch_at[0] - m.report_lines], expected.front());
        EXPECT_EQ(host.report[host.mismatch_at[0] - 1], expected.back());
        EXPECT_EQ(m.part(jtag::ScanPartKind::Data).first_captured, c.first);
        EXPECT_EQ(m.first_differs(), c.lines.size() == 6);
    }
}

TEST_F(FirstTry, with_stop_a_single_try_keeps_no_first_try) {
    host.opts.on_scan_error = run::OnScanError::Stop;
    const auto errors = execute_errors(std::string(four_words) + "SDR 32 TDI (0) TDO (11111110) MASK (FFFFFFFF);\n");
    EXPECT_THAT(errors, ElementsAreArray(std::vector<std::string>{
                            "Line  18  SDR       Mismatch on expected SCAN value",
                            "Line  18  SDR        sent: 11111110", "Line  18  SDR        mask: FFFFFFFF",
                            "Line  18  SDR        back: 11111111", "Line  18  SDR        FAILED AFTER 1 TRY"}));
    ASSERT_EQ(host.mismatches.size(), 1u);
    EXPECT_FALSE(host.mismatches[0].first_kept);
    EXPECT_TRUE(host.mismatches[0].part(jtag::ScanPartKind::Data).first_captured.empty());
}

}  // namespace
}  // namespace tapsmith::testing
