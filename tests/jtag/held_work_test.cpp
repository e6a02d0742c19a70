// Work held by a driver library that has jtag_flush: every wait on the platform clock begins
// only once the work before it is done on the wire, the rest of a RUNTEST by time is not
// shortened by work that went out late, the end of a pass and an Abort send what is held, and a
// link lost in held work is told once. Over a holding driver in the process and a fake clock
// that checks, at each wait, what the driver still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "jtag_io/driver_loader.hpp"
#include "platform/library_files.hpp"

namespace tapsmith::jtag {
namespace {

// Holds every TCK call until jtag_flush or a capture; each call sent is written down in `wire`
// with the fake time at which it went out. jtag_io_error answers 1 once `lose_at_flush` flushes
// have been made (the flush that finds the link gone sends nothing).
struct HoldingDriver {
    static inline std::vector<std::string> held;
    static inline std::vector<std::string> wire;
    static inline std::vector<std::int64_t> sent_at;
    static inline std::int64_t* now = nullptr;
    static inline int flushes = 0;
    static inline int lose_at_flush = -1;
    static inline bool lost = false;

    static void hold(const std::string& call) { held.push_back(call); }
    static void flush() {
        ++flushes;
        if (lose_at_flush >= 0 && flushes >= lose_at_flush) lost = true;
        if (lost) {
            held.clear();
            return;
        }
        for (const std::string& call : held) {
            wire.push_back(call);
            sent_at.push_back(*now);
        }
        held.clear();
    }
    static jtag_io::DriverEntryPoints table(bool with_flush) {
        jtag_io::DriverEntryPoints e;
        e.init_jtag_controller = [](std::uint8_t, std::uint16_t) {};
        e.state_move = [](std::uint8_t s) { hold("state_move " + std::to_string(s)); };
        e.state_jump = [](std::uint8_t) {};
        e.scan_out = [](std::uint8_t, std::uint16_t count, const std::uint8_t*, std::uint8_t) {
            hold("scan_out " + std::to_string(count));
        };
        e.scan_io = [](std::uint8_t, std::uint32_t count, const std::uint8_t*, std::uint8_t* capture, std::uint8_t) {
            hold("scan_io " + std::to_string(count));
            flush();
            capture[0] = 0;
        };
        e.scan_only = [](std::uint16_t count, const std::uint8_t*, std::uint8_t* capture) {
            hold("scan_only " + std::to_string(count));
            if (capture != nullptr) flush();
        };
        e.jtag_trst = [](std::uint8_t level) { hold("trst " + std::to_string(level)); };
        e.jtag_speed = [](std::uint16_t) {};
        e.jtag_io_error = [] { return std::uint32_t{lost ? 1u : 0u}; };
        e.get_state = [] { return std::uint8_t{6}; };
        e.read_inputs = [] { return std::uint32_t{0}; };
        e.jtag_driver_configuration = [](std::uint32_t) {};
        if (with_flush) e.jtag_flush = flush;
        return e;
    }
};

// A fake clock that notes, whenever a wait begins, how many calls the driver still holds.
class WatchingClock final : public testing::FakeClock {
public:
    std::vector<std::size_t> held_at_wait;
    void begin_timer_period() override {
        held_at_wait.push_back(HoldingDriver::held.size());
        FakeClock::begin_timer_period();
    }
    void sleep_ms(std::uint32_t ms) override {
        held_at_wait.push_back(HoldingDriver::held.size());
        FakeClock::sleep_ms(ms);
    }
};

class AbortAtFirstPoll final : public EventPoll {
public:
    void poll_events() override { abort = true; }
    bool abort_requested() const override { return abort; }
    bool abort = false;
};

class HeldWork : public ::testing::Test {
protected:
    explicit HeldWork(bool with_flush = true)
        : loader{{{TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), "/drivers/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
                   platform::FileVersion{0x00020000, 1}, HoldingDriver::table(with_flush)}}} {
        HoldingDriver::held.clear();
        HoldingDriver::wire.clear();
        HoldingDriver::sent_at.clear();
        HoldingDriver::now = &clock.now;
        HoldingDriver::flushes = 0;
        HoldingDriver::lose_at_flush = -1;
        HoldingDriver::lost = false;
        host.opts.device = run::Device::Corvex;
        clock.step_per_read = 10;
        data.length = 8;
        data.mode = ScanMode::scan_io_compare;
        data.mask[0] = 0xFF;
        data.tdo[0] = 0x01;  // the driver captures 0: never matches
    }

    testing::RecordingHost host;
    jtag_io::FunctionTableLoader loader;
    jtag_io::Adapter adapter{host, host, loader};
    WatchingClock clock;
    ScanEngine engine{adapter, clock};
    ScanRecord header{header_vector_capacity}, data{header_vector_capacity}, trailer{header_vector_capacity};
    ScanParts parts{header, data, trailer};
};

// Each way a pass waits on the clock, after TCK work that the driver holds.
TEST_F(HeldWork, every_wait_begins_with_nothing_held) {
    struct Case {
        const char* name;
        void (*wait)(ScanEngine&, ScanParts&);
    };
    const Case cases[] = {
        {"a wait in microseconds", [](ScanEngine& e, ScanParts&) { e.wait_microseconds(5000); }},
        {"the rest of a RUNTEST by time", [](ScanEngine& e, ScanParts&) { e.clock_for_at_least(100, 5000); }},
        {"a long wait in pieces", [](ScanEngine& e, ScanParts&) { e.wait_microseconds(200'000); }},
        {"the pause between tries",
         [](ScanEngine& e, ScanParts& p) {
             e.scan_with_tries(ScanRegister::Data, p, adapter_rti, 2, [&] {
                 e.idle_pulses(10);
                 e.wait_microseconds(1000);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoldingDriver::wire.clear();
        clock.held_at_wait.clear();
        engine.move_to(adapter_rti);
        engine.idle_pulses(3);
        ASSERT_FALSE(HoldingDriver::held.empty());
        c.wait(engine, parts);
        ASSERT_FALSE(clock.held_at_wait.empty());
        for (const std::size_t held : clock.held_at_wait) EXPECT_EQ(held, 0u);
        EXPECT_EQ(HoldingDriver::wire.front(), "state_move 1");
    }
}

// The pulses of a RUNTEST by time went out with the work held before them, at the flush: the
// whole time is waited from there, never less.
TEST_F(HeldWork, the_rest_of_a_runtest_is_counted_from_when_its_pulses_were_sent) {
    engine.move_to(adapter_rti);
    clock.calls.clear();
    engine.clock_for_at_least(100, 5000);
    ASSERT_EQ(HoldingDriver::wire.back(), "scan_only 100");
    EXPECT_GE(clock.now - HoldingDriver::sent_at.back(), 5000);
}

TEST_F(HeldWork, the_end_of_a_pass_sends_what_is_held_and_an_abort_does_too) {
    engine.move_to(adapter_rti);
    engine.stop_signal_dump();
    EXPECT_TRUE(HoldingDriver::held.empty());
    EXPECT_EQ(HoldingDriver::wire, (std::vector<std::string>{"state_move 1"}));

    // Without a counter a pulse train polls after every piece: the operator aborts at the first.
    clock.has_counter = false;
    AbortAtFirstPoll poll;
    ScanEngine polled{adapter, clock, &poll};
    polled.idle_pulses(5000);
    EXPECT_TRUE(poll.abort);
    EXPECT_TRUE(HoldingDriver::held.empty());
    EXPECT_EQ(HoldingDriver::wire.back(), "scan_only 1501");
}

// The statements' checks find the link working while the work is held; the flush at the end of
// the pass finds it lost, and the operator is told once.
TEST_F(HeldWork, a_link_lost_in_held_work_is_told_once_at_the_end_of_the_pass) {
    HoldingDriver::lose_at_flush = 1;
    engine.move_to(adapter_rti);
    EXPECT_FALSE(engine.check_link());
    engine.idle_pulses(10);
    EXPECT_FALSE(engine.check_link());
    engine.stop_signal_dump();
    EXPECT_FALSE(engine.connected());
    const auto lost = std::count(host.messages.begin(), host.messages.end(), "Connection to TARGET has been lost");
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(HoldingDriver::wire.empty());
}

class HeldWorkWithoutFlush : public HeldWork {
protected:
    HeldWorkWithoutFlush() : HeldWork(false) {}
};

// A library without jtag_flush is asked nothing new, and a wait starts as it did.
TEST_F(HeldWorkWithoutFlush, a_library_without_jtag_flush_is_called_as_before) {
    engine.move_to(adapter_rti);
    engine.wait_microseconds(5000);
    engine.stop_signal_dump();
    EXPECT_EQ(HoldingDriver::flushes, 0);
    EXPECT_EQ(clock.held_at_wait.front(), 1u);
}

}  // namespace
}  // namespace tapsmith::jtag
