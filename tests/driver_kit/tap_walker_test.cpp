// The TAP walker over a recording link: the TMS of every move, the believed state, the start
// from an unknown state, scans with their exit bit, staying put and TRST.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engines/recording_link.hpp"
#include "jtag_io/driver_library.h"
#include "tap_walker.hpp"

namespace tapsmith::driver_kit {
namespace {

using Calls = std::vector<std::string>;
using testing::RecordingLink;

// The state the standard transitions reach from `from` with the TMS bits of `tms` ("0110").
TapState follow(TapState from, const std::string& tms) {
    for (const char c : tms) from = next_tap_state(from, c == '1');
    return from;
}

// A walker that believes the TAP is in `state`, with nothing recorded yet.
struct Walk {
    explicit Walk(TapState state) {
        walker.attach(&link);
        walker.jump(TAPSMITH_STATE_TEST_LOGIC_RESET);
        walker.move_to(state);
        link.calls.clear();
    }
    RecordingLink link;
    TapWalker walker;
};

TEST(TapWalker, moves_between_any_two_of_the_sixteen_states_by_a_shortest_path) {
    for (int f = 0; f < tap_state_count; ++f) {
        for (int t = 0; t < tap_state_count; ++t) {
            const auto from = static_cast<TapState>(f);
            const auto to = static_cast<TapState>(t);
            SCOPED_TRACE(std::string(tap_state_name(from)) + " to " + std::string(tap_state_name(to)));
            Walk walk(from);
            walk.walker.move_to(to);
            ASSERT_EQ(walk.walker.state(), to);
            if (to == TapState::TestLogicReset) {
                EXPECT_EQ(walk.link.calls, Calls{"tms 11111"});
                continue;
            }
            if (from == to) {
                EXPECT_TRUE(walk.link.calls.empty());
                continue;
            }
            ASSERT_EQ(walk.link.calls.size(), 1u);
            const std::string tms = walk.link.calls[0].substr(4);
            EXPECT_EQ(follow(from, tms), to);
            // No shorter TMS sequence gets there.
            for (std::size_t length = 1; length < tms.size(); ++length)
                for (unsigned pattern = 0; pattern < 1u << length; ++pattern) {
                    std::string shorter;
                    for (std::size_t i = 0; i < length; ++i) shorter += (pattern >> i & 1) != 0 ? '1' : '0';
                    EXPECT_NE(follow(from, shorter), to) << shorter;
                }
        }
    }
}

TEST(TapWalker, takes_the_usual_paths_between_the_stable_states) {
    struct Case {
        TapState from;
        TapState to;
        const char* tms;
    };
    const Case cases[] = {
        {TapState::TestLogicReset, TapState::RunTestIdle, "tms 0"},
        {TapState::RunTestIdle, TapState::ShiftDr, "tms 100"},
        {TapState::RunTestIdle, TapState::ShiftIr, "tms 1100"},
        {TapState::PauseDr, TapState::RunTestIdle, "tms 110"},
        {TapState::PauseIr, TapState::ShiftIr, "tms 10"},
        {TapState::ShiftIr, TapState::ShiftDr, "tms 11100"},
        {TapState::Exit1Dr, TapState::PauseDr, "tms 0"},
        {TapState::RunTestIdle, TapState::TestLogicReset, "tms 11111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(tap_state_name(c.from)) + " to " + std::string(tap_state_name(c.to)));
        Walk walk(c.from);
        walk.walker.move_to(c.to);
        EXPECT_EQ(walk.link.calls, Calls{c.tms});
    }
}

TEST(TapWalker, after_state_jump_6_the_next_move_starts_with_five_tms_ones) {
    Walk walk(TapState::PauseDr);
    walk.walker.jump(TAPSMITH_STATE_UNDEFINED);
    EXPECT_FALSE(walk.walker.state());
    walk.walker.move_to(TapState::ShiftIr);
    EXPECT_EQ(walk.link.calls, (Calls{"tms 11111", "tms 01100"}));
    EXPECT_EQ(walk.walker.state(), TapState::ShiftIr);
    // Known again: the next move takes the short way.
    walk.walker.move_to(TapState::PauseIr);
    EXPECT_EQ(walk.link.calls.back(), "tms 10");
}

TEST(TapWalker, scans_move_to_the_shift_state_shift_with_the_exit_bit_and_go_to_the_end_state) {
    const std::uint8_t send[] = {0xA5, 0x01};
    struct Case {
        const char* what;
        TapState from;
        std::uint8_t kind;
        std::uint32_t count;
        bool capture;
        std::uint8_t end_code;
        Calls calls;
        TapState end;
    };
    const Case cases[] = {
        {"data register, captured, to Run-Test/Idle",
         TapState::RunTestIdle,
         TAPSMITH_SCAN_DR,
         9,
         true,
         TAPSMITH_STATE_RUN_TEST_IDLE,
         {"tms 100", "tdi 101001011 tms=01 capture", "tms 10"},
         TapState::RunTestIdle},
        {"instruction register, sent only, to Pause-IR",
         TapState::RunTestIdle,
         TAPSMITH_SCAN_IR,
         4,
         false,
         TAPSMITH_STATE_PAUSE_IR,
         {"tms 1100", "tdi 1010 tms=01", "tms 0"},
         TapState::PauseIr},
        {"the last part of a scan, from Shift-DR",
         TapState::ShiftDr,
         TAPSMITH_SCAN_CONTINUE,
         3,
         true,
         TAPSMITH_STATE_PAUSE_DR,
         {"tdi 101 tms=01 capture", "tms 0"},
         TapState::PauseDr},
        {"end state undefined: the exit bit leaves the TAP in Exit1-DR",
         TapState::ShiftDr,
         TAPSMITH_SCAN_CONTINUE,
         1,
         false,
         TAPSMITH_STATE_UNDEFINED,
         {"tdi 1 tms=01"},
         TapState::Exit1Dr},
        {"a data scan from Pause-IR ends in Shift-DR and stays",
         TapState::PauseIr,
         TAPSMITH_SCAN_DR,
         2,
         false,
         TAPSMITH_STATE_SHIFT_DR,
         {"tms 11100", "tdi 10 tms=01", "tms 010"},
         TapState::ShiftDr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walk walk(c.from);
        std::uint8_t capture[2] = {0xff, 0xff};
        walk.walker.scan(c.kind, c.count, send, c.capture ? capture : nullptr, c.end_code);
        EXPECT_EQ(walk.link.calls, c.calls);
        EXPECT_EQ(walk.walker.state(), c.end);
    }
}

TEST(TapWalker, staying_put_clocks_tms_0_or_tms_1_in_test_logic_reset) {
    const std::uint8_t send[] = {0x06};
    struct Case {
        TapState state;
        bool data;
        const char* call;
    };
    const Case cases[] = {
        {TapState::RunTestIdle, false, "idle 20 tms=0"},
        {TapState::TestLogicReset, false, "idle 20 tms=1"},
        {TapState::ShiftDr, true, "tdi 01100000000000000000 tms=00 capture"},
        {TapState::TestLogicReset, true, "tdi 01100000000000000000 tms=11 capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tap_state_name(c.state));
        Walk walk(c.state);
        std::uint8_t buffer[3] = {send[0], 0, 0};
        std::uint8_t capture[3] = {};
        walk.walker.stay(20, c.data ? buffer : nullptr, c.data ? capture : nullptr);
        EXPECT_EQ(walk.link.calls, Calls{c.call});
        EXPECT_EQ(walk.walker.state(), c.state);
    }
}

TEST(TapWalker, trst_holds_the_believed_state_in_test_logic_reset) {
    Walk walk(TapState::PauseDr);
    walk.walker.trst(true);
    EXPECT_EQ(walk.walker.state(), TapState::TestLogicReset);
    walk.walker.move_to(TapState::RunTestIdle);
    EXPECT_EQ(walk.walker.state(), TapState::TestLogicReset);
    walk.walker.trst(false);
    walk.walker.move_to(TapState::RunTestIdle);
    EXPECT_EQ(walk.link.calls, (Calls{"trst 1", "tms 0", "trst 0", "tms 0"}));
    EXPECT_EQ(walk.walker.state(), TapState::RunTestIdle);
}

}  // namespace
}  // namespace tapsmith::driver_kit
