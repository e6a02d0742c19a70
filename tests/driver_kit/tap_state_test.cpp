// The TAP states: the standard TMS sequences.
#include <gtest/gtest.h>

#include <vector>

#include "tap_state.hpp"

namespace tapsmith::driver_kit {
namespace {

TEST(TapState, follows_the_standard_tms_sequences) {
    struct Case {
        TapState from;
        std::vector<bool> tms;
        TapState to;
    };
    const Case cases[] = {
        {TapState::TestLogicReset, {false}, TapState::RunTestIdle},
        {TapState::TestLogicReset, {true, true, true}, TapState::TestLogicReset},
        {TapState::RunTestIdle, {true, false, false}, TapState::ShiftDr},
        {TapState::RunTestIdle, {true, true, false, false}, TapState::ShiftIr},
        {TapState::ShiftDr, {true, false}, TapState::PauseDr},
        {TapState::PauseDr, {true, false}, TapState::ShiftDr},
        {TapState::PauseDr, {true, true, false}, TapState::RunTestIdle},
        {TapState::ShiftIr, {true, true, true}, TapState::SelectDrScan},
        {TapState::PauseIr, {true, true}, TapState::UpdateIr},
        {TapState::SelectIrScan, {true}, TapState::TestLogicReset},
        {TapState::UpdateDr, {false}, TapState::RunTestIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(tap_state_name(c.from)) + " to " + std::string(tap_state_name(c.to)));
        TapState s = c.from;
        for (const bool tms : c.tms) s = next_tap_state(s, tms);
        EXPECT_EQ(s, c.to);
    }
}

TEST(TapState, five_tms_ones_reset_from_every_state) {
    for (int i = 0; i < 16; ++i) {
        TapState s = static_cast<TapState>(i);
        for (int k = 0; k < 5; ++k) s = next_tap_state(s, true);
        EXPECT_EQ(s, TapState::TestLogicReset) << tap_state_name(static_cast<TapState>(i));
    }
}

}  // namespace
}  // namespace tapsmith::driver_kit
