// The TAP states: the standard TMS sequences and the shortest paths.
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
        SCOPED_TRACE(std::string(tap_state_name(c.from)) + " to " + tap_state_name(c.to));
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

TEST(TapState, every_path_reaches_its_target_by_the_shortest_way) {
    for (int from = 0; from < 16; ++from) {
        for (int to = 0; to < 16; ++to) {
            const auto a = static_cast<TapState>(from);
            const auto b = static_cast<TapState>(to);
            SCOPED_TRACE(std::string(tap_state_name(a)) + " to " + tap_state_name(b));
            const TmsPath& path = tms_path(a, b);
            TapState s = a;
            for (std::uint8_t i = 0; i < path.length; ++i) s = next_tap_state(s, path.tms(i));
            EXPECT_EQ(s, b);
            EXPECT_LE(path.length, 8);
            EXPECT_EQ(path.length == 0, from == to);
        }
    }
    EXPECT_EQ(tms_path(TapState::RunTestIdle, TapState::ShiftDr).length, 3);
    EXPECT_EQ(tms_path(TapState::RunTestIdle, TapState::ShiftIr).length, 4);
    EXPECT_EQ(tms_path(TapState::Exit1Dr, TapState::RunTestIdle).length, 2);
}

}  // namespace
}  // namespace tapsmith::driver_kit
