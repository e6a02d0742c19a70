// Waits of a time clocked as TCK pulses where the driver library tells its TCK ceiling: the
// pulses a wait takes for each ceiling, time and count of cycles (up to the largest, without
// wrapping), and what reaches the library and the clock for each, with and without the ceiling,
// in a dry run and on an Abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/ceiling_driver.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"

namespace tapsmith::jtag {
namespace {

using Lines = std::vector<std::string>;
using testing::CeilingDriver;
constexpr std::uint32_t most = 0xFFFF'FFFFu;

TEST(PlanWait, clocks_a_short_time_as_pulses_at_the_ceiling_and_leaves_the_rest_to_the_clock) {
    const struct {
        const char* name;
        std::uint32_t cycles, us, ceiling_hz;
        WaitPlan plan;
    } cases[] = {
        {"no ceiling: the cycles, then the time on the clock", 512, 512, 0, {512, 512, false}},
        {"no ceiling, no cycles", 0, 10000, 0, {0, 10000, false}},
        {"no time: the cycles alone", 16, 0, 6000000, {16, 0, false}},
        {"nothing", 0, 0, 6000000, {0, 0, false}},
        {"512 us at 6 MHz is more than 512 cycles", 512, 512, 6000000, {3072, 0, true}},
        {"5 us at 6 MHz is less than 4096 cycles", 4096, 5, 6000000, {4096, 0, true}},
        {"10 ms at 6 MHz, no cycles", 0, 10000, 6000000, {60000, 0, true}},
        {"a part of a pulse counts as a whole one", 0, 1, 6006000, {7, 0, true}},
        {"1 us at 1 Hz is one pulse", 0, 1, 1, {1, 0, true}},
        {"as many pulses as the time takes exactly", 0, 3, 1000000, {3, 0, true}},
        {"the longest clocked wait", 0, clocked_wait_limit_us, 30030000, {1501500, 0, true}},
        {"a microsecond longer: on the clock",
         16,
         clocked_wait_limit_us + 1,
         30030000,
         {16, clocked_wait_limit_us + 1, false}},
        {"350 ms: on the clock", 16, 350000, 6006000, {16, 350000, false}},
        {"the highest ceiling over the longest clocked time does not wrap",
         0,
         clocked_wait_limit_us,
         most,
         {214748365, 0, true}},
        {"the most cycles stay the most", most, clocked_wait_limit_us, most, {most, 0, true}},
        {"the longest time: on the clock", most, most, most, {most, most, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WaitPlan plan = plan_wait(c.cycles, c.us, c.ceiling_hz);
        EXPECT_EQ(plan.pulses, c.plan.pulses);
        EXPECT_EQ(plan.clock_us, c.plan.clock_us);
        EXPECT_EQ(plan.clocked, c.plan.clocked);
    }
}

class AbortAtFirstPoll final : public EventPoll {
public:
    void poll_events() override { abort = true; }
    bool abort_requested() const override { return abort; }
    bool abort = false;
};

class ClockedWait : public ::testing::Test {
protected:
    explicit ClockedWait(run::Device device = run::Device::Corvex) { host.opts.device = device; }

    // The library's calls and the clock's of one wait in Run-Test/Idle.
    Lines wait(std::uint32_t ceiling, std::uint32_t cycles, std::uint32_t us) {
        engine.move_to(adapter_rti);  // held: when the wait begins on the wire is not known
        CeilingDriver::clear(ceiling);
        clock.calls.clear();
        engine.wait_in_state(cycles, us);
        Lines lines = CeilingDriver::calls;
        for (const std::string& call : clock.calls) lines.push_back("clock: " + call);
        return lines;
    }

    testing::RecordingHost host;
    jtag_io::FunctionTableLoader loader = CeilingDriver::loader();
    jtag_io::Adapter adapter{host, host, loader};
    testing::FakeClock clock;
    ScanEngine engine{adapter, clock};
};

// The clock's part of a wait of 10 ms: the sleep of all but its last 2 ms, then the counter.
const Lines slept_10_ms = {"clock: begin", "clock: sleep 8", "clock: end"};

TEST_F(ClockedWait, a_short_time_streams_as_pulses_and_anything_else_waits_as_before) {
    const struct {
        const char* name;
        std::uint32_t ceiling, cycles, us;
        Lines calls;
    } cases[] = {
        {"cycles and a time at 1 MHz", 1000000, 512, 10000, {"ceiling", "scan_only 10000"}},
        {"a time alone at 6 MHz, in pieces of 10240",
         6000000,
         0,
         10000,
         {"ceiling", "scan_only 10240", "scan_only 10240", "scan_only 10240", "scan_only 10240", "scan_only 10240",
          "scan_only 8800"}},
        {"more cycles than the time takes", 1000000, 20000, 10000, {"ceiling", "scan_only 10240", "scan_only 9760"}},
        {"no ceiling: the cycles, then the time after the work is done",
         0,
         512,
         10000,
         {"ceiling", "scan_only 512", "jtag_flush", "clock: begin", "clock: sleep 8", "clock: end"}},
        {"no ceiling, no cycles",
         0,
         0,
         10000,
         {"ceiling", "jtag_flush", "clock: begin", "clock: sleep 8", "clock: end"}},
        {"a time longer than a clocked one",
         6000000,
         16,
         60000,
         {"ceiling", "scan_only 16", "jtag_flush", "clock: begin", "clock: sleep 58", "clock: end"}},
        {"cycles alone: the ceiling is not asked", 6000000, 16, 0, {"scan_only 16"}},
        {"nothing at all", 6000000, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wait(c.ceiling, c.cycles, c.us), c.calls);
    }
}

class ClockedWaitWithoutCeiling : public ClockedWait {
protected:
    ClockedWaitWithoutCeiling() : ClockedWait(run::Device::Corvex2) {}
};

TEST_F(ClockedWaitWithoutCeiling, a_library_without_the_entry_point_waits_on_the_clock) {
    Lines expected = {"scan_only 512", "jtag_flush"};
    expected.insert(expected.end(), slept_10_ms.begin(), slept_10_ms.end());
    EXPECT_EQ(wait(6000000, 512, 10000), expected);
}

TEST_F(ClockedWait, a_dry_run_asks_nothing_and_keeps_only_a_time_without_pulses) {
    engine.set_dry_run(true);
    EXPECT_EQ(wait(6000000, 512, 10000), Lines{});
    EXPECT_EQ(wait(6000000, 0, 10000), slept_10_ms);
}

// Without a counter every piece is followed by a poll: the operator aborts at the first, the
// pieces stop and what is held goes to the wire.
TEST_F(ClockedWait, an_abort_stops_the_pulses_between_pieces) {
    clock.has_counter = false;
    AbortAtFirstPoll poll;
    ScanEngine polled{adapter, clock, &poll};
    polled.move_to(adapter_rti);
    CeilingDriver::clear(30000000);
    polled.wait_in_state(0, clocked_wait_limit_us);
    EXPECT_TRUE(poll.abort);
    EXPECT_EQ(CeilingDriver::calls, (Lines{"ceiling", "scan_only 10240", "jtag_flush"}));
    // Once aborted, a wait does nothing and asks nothing.
    CeilingDriver::clear(30000000);
    polled.wait_in_state(10, 100);
    EXPECT_EQ(CeilingDriver::calls, Lines{});
}

}  // namespace
}  // namespace tapsmith::jtag
