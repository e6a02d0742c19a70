// The FTDI driver's TCK ceiling over the MPSSE engine: the divisor's TCK with the crystal's
// tolerance, for every way TCK is set, none while no link is up; and the bare pulses of a wait
// clocked as clock commands of a few bytes, in the state the TAP stands in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine_fixture.hpp"
#include "link.hpp"

namespace tapsmith::ftdi::testing {
namespace {

using jtag_vocabulary::TapState;
using TckCeiling = EngineFixture;

TEST(ClockTolerance, raises_a_tck_by_1000_ppm_rounded_up) {
    const struct {
        std::uint32_t hz;
        std::uint32_t ceiling;
    } cases[] = {
        {0, 0},
        {1, 2},
        {1000, 1001},
        {6000000, 6006000},
        {833333, 834167},
        {30000000, 30030000},
        {0xFFFF'FFFFu, 0xFFFF'FFFFu},  // no wrap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(driver_kit::with_clock_tolerance(c.hz), c.ceiling);
    }
}

TEST_F(TckCeiling, is_the_divisors_tck_with_the_tolerance_for_each_way_tck_is_set) {
    EXPECT_EQ(driver.jtag_tck_ceiling_hz(), 0u);  // not initialised
    const struct {
        const char* name;
        void (*set)(FtdiDriver&);
        std::uint32_t made;  // divisor_for's TCK
    } cases[] = {
        {"speed code 1, 6 MHz", [](FtdiDriver& d) { d.jtag_speed(1); }, 6000000},
        {"speed code 7, 850 kHz", [](FtdiDriver& d) { d.jtag_speed(7); }, 833333},
        {"speed code 8, 1 kHz", [](FtdiDriver& d) { d.jtag_speed(8); }, 1000},
        {"a frequency of 2 MHz", [](FtdiDriver& d) { d.jtag_set_frequency(2000000); }, 2000000},
        {"a frequency of 999999 Hz", [](FtdiDriver& d) { d.jtag_set_frequency(999999); }, 967741},
        {"a frequency above the fastest", [](FtdiDriver& d) { d.jtag_set_frequency(60000000); }, 30000000},
        {"a frequency below the slowest", [](FtdiDriver& d) { d.jtag_set_frequency(100); }, 457},
    };
    connect();
    ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(driver.jtag_tck_ceiling_hz(), driver_kit::with_clock_tolerance(6000000));  // the speed code's
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(driver);
        EXPECT_EQ(driver.jtag_tck_ceiling_hz(), driver_kit::with_clock_tolerance(c.made));
    }
    driver.jtag_unload();
    EXPECT_EQ(driver.jtag_tck_ceiling_hz(), 0u);
}

TEST_F(TckCeiling, is_not_known_once_the_link_is_lost) {
    options.unplug_after_writes = 3;
    connect();
    ASSERT_NE(driver.jtag_tck_ceiling_hz(), 0u);
    driver.state_move(reset_code);
    dr(64, 0);
    ASSERT_EQ(driver.jtag_io_error(), 1u);
    EXPECT_EQ(driver.jtag_tck_ceiling_hz(), 0u);
}

// A wait's pulses in pieces of 10240 (scan_only with no data) in each state a wait stands in:
// every pulse reaches the chain, each piece is one clock command of three bytes, and the TAP is
// still in its state after them (TMS high in Test-Logic-Reset, low elsewhere).
TEST_F(TckCeiling, the_pulses_of_a_wait_are_clock_commands_with_tms_at_the_states_level) {
    const struct {
        const char* name;
        std::uint8_t state;
        TapState tap;
    } cases[] = {
        {"Run-Test/Idle", idle_code, TapState::RunTestIdle},
        {"Pause-DR", 2, TapState::PauseDr},
        {"Pause-IR", 3, TapState::PauseIr},
        {"Test-Logic-Reset", reset_code, TapState::TestLogicReset},
    };
    constexpr std::uint32_t pieces = 205;  // 2,099,200 pulses: 350 ms at 6 MHz
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        driver.state_move(c.state);
        driver.jtag_flush();
        const EngineCounters before = engine().counters();
        for (std::uint32_t n = 0; n < pieces; ++n) driver.scan_only(10240, nullptr, nullptr);
        EXPECT_EQ(engine().counters().writes, before.writes);  // held with the work around them
        driver.jtag_flush();
        ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
        EXPECT_EQ(engine().complaint(), "");
        EXPECT_EQ(engine().counters().cycles - before.cycles, std::uint64_t{pieces} * 10240);
        EXPECT_EQ(engine().counters().writes - before.writes, 1u);
        // Three bytes a piece, the pins' read that confirms them and its send-immediate; no
        // pin setting, TMS and TDI already at their levels.
        EXPECT_EQ(engine().counters().bytes_written - before.bytes_written, 3u * pieces + 2);
        ASSERT_NE(engine().chain(), nullptr);
        for (const auto& device : engine().chain()->devices()) EXPECT_EQ(device.state(), c.tap);
    }
}

}  // namespace
}  // namespace tapsmith::ftdi::testing
