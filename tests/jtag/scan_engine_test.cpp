// The scan engine: comparison under the mask, the tries loop with the caller's pause, the dry
// run, and how long waits and pulse trains let the front end breathe and end on Abort, over a
// driver in the process whose TDO answers are scripted and a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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

// Every scan_io, and every scan_only that captures, takes the next scripted byte (bits above the
// count stay as they were); jtag_io_error answers 1 once `lose_after` scan_io calls have been made
// (never while it is negative).
struct ScriptedDriver {
    static inline std::deque<std::uint8_t> answers;
    static inline int scans = 0;
    static inline std::vector<std::uint16_t> pulse_pieces;  // the counts of scan_only, in order
    static inline int lose_after = -1;
    static inline int link_checks = 0;

    static void io(std::uint8_t, std::uint32_t count, const std::uint8_t*, std::uint8_t* capture, std::uint8_t) {
        ++scans;
        capture_next(count, capture);
    }
    static void capture_next(std::uint32_t count, std::uint8_t* capture) {
        const std::uint8_t keep = count >= 8 ? 0 : static_cast<std::uint8_t>(0xFF << count);
        const std::uint8_t answer = answers.empty() ? 0 : answers.front();
        if (!answers.empty()) answers.pop_front();
        capture[0] = static_cast<std::uint8_t>((capture[0] & keep) | (answer & ~keep));
    }
    static jtag_io::DriverEntryPoints table() {
        jtag_io::DriverEntryPoints e;
        e.init_jtag_controller = [](std::uint8_t, std::uint16_t) {};
        e.state_move = [](std::uint8_t) {};
        e.state_jump = [](std::uint8_t) {};
        e.scan_out = [](std::uint8_t, std::uint16_t, const std::uint8_t*, std::uint8_t) {};
        e.scan_io = io;
        e.scan_only = [](std::uint16_t count, const std::uint8_t*, std::uint8_t* capture) {
            pulse_pieces.push_back(count);
            if (capture != nullptr) capture_next(count, capture);
        };
        e.jtag_trst = [](std::uint8_t) {};
        e.jtag_speed = [](std::uint16_t) {};
        e.jtag_io_error = [] {
            ++link_checks;
            return std::uint32_t{lose_after >= 0 && scans >= lose_after ? 1u : 0u};
        };
        e.get_state = [] { return std::uint8_t{6}; };
        e.read_inputs = [] { return std::uint32_t{0}; };
        e.jtag_driver_configuration = [](std::uint32_t) {};
        return e;
    }
};

class ScanEngineTest : public ::testing::Test {
protected:
    ScanEngineTest() {
        ScriptedDriver::answers.clear();
        ScriptedDriver::scans = 0;
        ScriptedDriver::pulse_pieces.clear();
        ScriptedDriver::lose_after = -1;
        ScriptedDriver::link_checks = 0;
        host.opts.device = run::Device::Corvex;
        // an 8-bit data scan that expects A5 in the low nibble only
        data.length = 8;
        data.mode = ScanMode::scan_io_compare;
        data.tdo[0] = 0xA5;
        data.mask[0] = 0x0F;
    }

    testing::RecordingHost host;
    jtag_io::FunctionTableLoader loader{
        {{TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), "/drivers/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
          platform::FileVersion{0x00020000, 1}, ScriptedDriver::table()}}};
    jtag_io::Adapter adapter{host, host, loader};
    testing::FakeClock clock;
    ScanEngine engine{adapter, clock};
    ScanRecord header{header_vector_capacity}, data{header_vector_capacity}, trailer{header_vector_capacity};
    ScanParts parts{header, data, trailer};
};

TEST_F(ScanEngineTest, tries_until_the_masked_bits_match_and_pauses_only_between_tries) {
    struct Case {
        std::vector<std::uint8_t> answers;
        std::uint32_t tries;
        bool passed;
        std::uint32_t tries_made;
        int pauses;
    };
    const Case cases[] = {
        {{0xF5}, 3, true, 1, 0},               // the high nibble is not compared
        {{0x00, 0x04, 0x35}, 3, true, 3, 2},   // passes on the last try
        {{0x00, 0x00, 0x00}, 3, false, 3, 2},  // no pause after the last try
        {{0x00}, 1, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        ScriptedDriver::answers.assign(c.answers.begin(), c.answers.end());
        ScriptedDriver::scans = 0;
        int pauses = 0;
        const auto outcome = engine.scan_with_tries(ScanRegister::Data, parts, adapter_rti, c.tries, [&] { ++pauses; });
        EXPECT_EQ(outcome.passed, c.passed);
        EXPECT_EQ(outcome.tries_made, c.tries_made);
        EXPECT_EQ(ScriptedDriver::scans, static_cast<int>(c.tries_made));
        EXPECT_EQ(pauses, c.pauses);
    }
}

TEST_F(ScanEngineTest, a_try_that_lost_the_link_is_the_last_and_fails_no_part) {
    struct Case {
        int lose_after;  // scans made before jtag_io_error answers 1
        std::uint32_t tries_made;
        int pauses;
    };
    // the answers never match: without a lost link every try would be made
    for (const Case c : {Case{1, 1, 0}, Case{3, 3, 2}}) {
        SCOPED_TRACE(c.lose_after);
        ScriptedDriver::answers.assign(5, 0x00);
        ScriptedDriver::scans = 0;
        ScriptedDriver::lose_after = c.lose_after;
        data.captured[0] = 0x00;
        int pauses = 0;
        const auto outcome = engine.scan_with_tries(ScanRegister::Data, parts, adapter_rti, 5, [&] { ++pauses; });
        EXPECT_TRUE(outcome.link_lost);
        EXPECT_FALSE(outcome.passed);
        EXPECT_EQ(outcome.tries_made, c.tries_made);
        EXPECT_EQ(ScriptedDriver::scans, c.lose_after);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_TRUE(engine.link_lost());
        EXPECT_FALSE(engine.part_failed(data));  // nothing was read back to compare
    }
}

TEST_F(ScanEngineTest, only_a_scan_that_captures_asks_whether_the_link_held) {
    data.mode = ScanMode::scan_out_only;
    engine.scan(ScanRegister::Data, parts, adapter_rti);
    EXPECT_EQ(ScriptedDriver::link_checks, 0);
    data.mode = ScanMode::scan_io_compare;
    engine.scan(ScanRegister::Data, parts, adapter_rti);
    EXPECT_EQ(ScriptedDriver::link_checks, 1);
    EXPECT_FALSE(engine.link_lost());
}

TEST_F(ScanEngineTest, a_dry_run_scans_nothing_and_fails_no_part) {
    engine.set_dry_run(true);
    data.captured[0] = 0x00;  // stale bits that would not match
    int pauses = 0;
    const auto outcome = engine.scan_with_tries(ScanRegister::Data, parts, adapter_rti, 5, [&] { ++pauses; });
    EXPECT_TRUE(outcome.passed);
    EXPECT_EQ(outcome.tries_made, 1u);
    EXPECT_EQ(ScriptedDriver::scans, 0);
    EXPECT_FALSE(engine.part_failed(data));
    EXPECT_EQ(pauses, 0);
}

// A register that reads on at every try: the first try's captures are kept beside the last's,
// and only when another try followed the first.
TEST_F(ScanEngineTest, a_series_of_tries_keeps_what_its_first_try_captured) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answers;
        std::uint32_t tries;
        bool kept;  // outcome.first_try given
        std::uint8_t first;
        std::uint8_t last;
    };
    const Case cases[] = {
        {"three failed tries", {0x04, 0x06, 0x07}, 3, true, 0x04, 0x07},
        {"passed on the second try", {0x01, 0x35}, 3, true, 0x01, 0x35},
        {"one try allowed", {0x04}, 1, false, 0, 0x04},
        {"passed at once", {0x05, 0x06}, 3, false, 0, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDriver::answers.assign(c.answers.begin(), c.answers.end());
        const auto outcome = engine.scan_with_tries(ScanRegister::Data, parts, adapter_rti, c.tries, [] {});
        EXPECT_EQ(data.captured[0], c.last);
        ASSERT_EQ(outcome.first_try != nullptr, c.kept);
        if (!c.kept) continue;
        EXPECT_EQ(outcome.first_try->captured[1], std::vector<std::uint8_t>{c.first});
        EXPECT_TRUE(outcome.first_try->captured[0].empty());
        EXPECT_TRUE(outcome.first_try->captured[2].empty());
    }
}

TEST_F(ScanEngineTest, the_first_try_keeps_each_compared_part_in_buffers_that_are_reused) {
    header.length = 4;  // compared, shifted first
    header.mode = ScanMode::scan_io_compare;
    header.tdo[0] = 0x3;
    header.mask[0] = 0xF;
    trailer.length = 3;  // shifted, not compared
    trailer.mode = ScanMode::scan_out_only;
    const std::uint8_t* buffer = nullptr;
    for (int series = 0; series < 2; ++series) {
        SCOPED_TRACE(series);
        // header and data each try: neither matches
        ScriptedDriver::answers = {0x1, 0x00, 0x2, 0x00};
        const auto outcome = engine.scan_with_tries(ScanRegister::Data, parts, adapter_rti, 2, [] {});
        EXPECT_FALSE(outcome.passed);
        ASSERT_NE(outcome.first_try, nullptr);
        EXPECT_EQ(outcome.first_try->captured[0], std::vector<std::uint8_t>{0x1});
        EXPECT_EQ(header.captured[0], 0x2);
        EXPECT_EQ(outcome.first_try->captured[1], std::vector<std::uint8_t>{0x00});
        EXPECT_TRUE(outcome.first_try->captured[2].empty());
        // the same buffer from scan to scan, never one allocated per scan
        if (series == 1) {
            EXPECT_EQ(outcome.first_try->captured[1].data(), buffer);
        }
        buffer = outcome.first_try->captured[1].data();
    }
}

// The front end as the engine sees it: notes the fake time of every poll, takes `poll_us` of
// fake time for each, and presses Abort at poll `abort_at` (0: never).
struct FrontEnd final : EventPoll {
    explicit FrontEnd(testing::FakeClock& c) : clock(c) {}
    void poll_events() override {
        polled_at.push_back(clock.now);
        clock.now += poll_us;
        if (polled_at.size() == abort_at) abort = true;
    }
    bool abort_requested() const override { return abort; }

    testing::FakeClock& clock;
    std::vector<std::int64_t> polled_at;
    std::int64_t poll_us = 0;
    std::size_t abort_at = 0;
    bool abort = false;
};

// The fake clock counts microseconds. The longest stretch of fake time from `start` to `end`
// in which the front end was not polled.
std::int64_t longest_without_poll(const std::vector<std::int64_t>& polled_at, std::int64_t start, std::int64_t end) {
    std::int64_t longest = 0;
    std::int64_t previous = start;
    for (const std::int64_t t : polled_at) {
        longest = std::max(longest, t - previous);
        previous = t;
    }
    return std::max(longest, end - previous);
}

class LongWaits : public ScanEngineTest {
protected:
    FrontEnd front_end{clock};
    ScanEngine polled{adapter, clock, &front_end};
};

TEST_F(LongWaits, a_wait_above_a_twentieth_of_a_second_polls_at_least_every_tenth_and_lasts_its_full_time) {
    struct Case {
        std::uint32_t us;
        bool has_counter;
        std::int64_t poll_us;  // how long the front end takes for each poll
        bool polls;
    };
    const Case cases[] = {
        {50'000, true, 0, false},  // one sleep of 48 ms, as before
        {53'000, true, 0, true},   // a sleep of 51 ms is taken in two pieces
        {1'000'000, true, 0, true},
        {1'000'000, true, 7'000, true},  // the time the front end takes is part of the wait
        {60'000'000, true, 0, true},
        {1'000'000, false, 0, true},  // without a counter the sleep is pieced all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.us << " us, counter " << c.has_counter << ", poll " << c.poll_us);
        clock.has_counter = c.has_counter;
        clock.calls.clear();
        front_end.polled_at.clear();
        front_end.poll_us = c.poll_us;
        const std::int64_t start = clock.now;
        polled.wait_microseconds(c.us);
        const std::int64_t elapsed = clock.now - start;
        EXPECT_GE(elapsed, c.us);
        EXPECT_LE(elapsed, c.us + 2'000);
        EXPECT_EQ(!front_end.polled_at.empty(), c.polls);
        EXPECT_LE(longest_without_poll(front_end.polled_at, start, clock.now), 100'000);
        ASSERT_FALSE(clock.calls.empty());
        EXPECT_EQ(clock.calls.front(), "begin");
        EXPECT_EQ(clock.calls.back(), "end");
    }
}

TEST_F(LongWaits, abort_ends_a_wait_at_its_next_poll_and_every_later_wait_and_pulse_train_at_once) {
    front_end.abort_at = 3;
    const std::int64_t start = clock.now;
    polled.wait_microseconds(60'000'000);
    EXPECT_EQ(front_end.polled_at.size(), 3u);
    EXPECT_LE(clock.now - start, 3 * 100'000);
    EXPECT_EQ(clock.calls.back(), "end");  // the timer resolution is given back

    clock.calls.clear();
    const std::int64_t later = clock.now;
    polled.wait_microseconds(60'000'000);
    polled.wait_microseconds(5'000);
    polled.idle_pulses(1'000'000);
    polled.idle_pulses(10);
    polled.clock_for_at_least(1'000'000, 1'000'000);
    EXPECT_EQ(clock.now, later);
    EXPECT_TRUE(clock.calls.empty());
    EXPECT_TRUE(ScriptedDriver::pulse_pieces.empty());
    EXPECT_EQ(front_end.polled_at.size(), 3u);
}

TEST_F(LongWaits, a_long_pulse_train_polls_between_its_pieces_and_keeps_them_as_they_were) {
    constexpr std::uint32_t count = 1501 * 200 + 7;
    clock.step_per_read = 1501;  // a piece takes 1.5 ms (1 MHz): the read after it sees that
    engine.idle_pulses(count);
    const std::vector<std::uint16_t> unpolled = ScriptedDriver::pulse_pieces;
    ASSERT_EQ(unpolled.size(), 201u);
    EXPECT_EQ(unpolled.back(), 1508 - 1501);

    ScriptedDriver::pulse_pieces.clear();
    const std::int64_t start = clock.now;
    polled.idle_pulses(count);
    EXPECT_EQ(ScriptedDriver::pulse_pieces, unpolled);
    EXPECT_GE(front_end.polled_at.size(), 4u);
    EXPECT_LE(longest_without_poll(front_end.polled_at, start, clock.now), 100'000);

    // without a counter the front end is polled after every whole piece
    clock.has_counter = false;
    front_end.polled_at.clear();
    ScriptedDriver::pulse_pieces.clear();
    polled.idle_pulses(count);
    EXPECT_EQ(ScriptedDriver::pulse_pieces, unpolled);
    EXPECT_EQ(front_end.polled_at.size(), 200u);

    // an Abort ends the train after the piece in progress
    clock.has_counter = true;
    front_end.polled_at.clear();
    front_end.abort_at = 2;
    ScriptedDriver::pulse_pieces.clear();
    polled.idle_pulses(count);
    EXPECT_EQ(front_end.polled_at.size(), 2u);
    EXPECT_LT(ScriptedDriver::pulse_pieces.size(), 200u / 2);
    EXPECT_EQ(std::count(ScriptedDriver::pulse_pieces.begin(), ScriptedDriver::pulse_pieces.end(), 1501),
              static_cast<std::ptrdiff_t>(ScriptedDriver::pulse_pieces.size()));
}

TEST_F(LongWaits, a_retry_series_polls_after_each_pause_and_an_abort_ends_it_without_another_try_or_a_pass) {
    struct Case {
        const char* name;
        std::size_t abort_at;
        std::uint32_t us;  // the pause's wait
        std::uint32_t tries_made;
        int pauses;
        bool aborted;
    };
    const Case cases[] = {
        {"no abort", 0, 0, 10, 9, false},
        {"abort after the third pause", 3, 0, 3, 3, true},
        // the first pause waits a second and polls within it: the abort ends it, and the series
        {"abort within the first pause", 5, 1'000'000, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDriver::answers.assign(12, 0x00);  // never the A5 the data part expects
        ScriptedDriver::scans = 0;
        front_end.polled_at.clear();
        front_end.abort = false;
        front_end.abort_at = c.abort_at;
        int pauses = 0;
        const auto outcome = polled.scan_with_tries(ScanRegister::Data, parts, adapter_rti, 10, [&] {
            ++pauses;
            polled.wait_microseconds(c.us);
        });
        EXPECT_FALSE(outcome.passed);
        EXPECT_EQ(outcome.aborted, c.aborted);
        EXPECT_EQ(outcome.tries_made, c.tries_made);
        EXPECT_EQ(ScriptedDriver::scans, static_cast<int>(c.tries_made));
        EXPECT_EQ(pauses, c.pauses);
        if (c.us == 0) {
            EXPECT_EQ(front_end.polled_at.size(), static_cast<std::size_t>(c.pauses));
        }
    }
    // a series that passes at its first try polls nothing
    front_end.abort = false;
    front_end.abort_at = 0;
    front_end.polled_at.clear();
    ScriptedDriver::answers.assign(1, 0x05);
    EXPECT_TRUE(polled.scan_with_tries(ScanRegister::Data, parts, adapter_rti, 10, [] {}).passed);
    EXPECT_TRUE(front_end.polled_at.empty());
}

TEST_F(ScanEngineTest, bits_above_a_shorter_scan_read_as_0_whichever_way_it_is_shifted) {
    // A driver writes only the bits it shifts: what a longer scan left above them is cleared
    // before each scan, in every way a compared data part reaches the adapter.
    struct Case {
        const char* way;
        std::uint32_t header_length;
        void (*shift)(ScanEngine&, const ScanParts&);
    };
    const Case cases[] = {
        {"one call", 0, [](ScanEngine& e, const ScanParts& p) { e.scan(ScanRegister::Data, p, adapter_rti); }},
        {"composite", 4, [](ScanEngine& e, const ScanParts& p) { e.scan(ScanRegister::Data, p, adapter_rti); }},
        {"continued", 0, [](ScanEngine& e, const ScanParts& p) { e.continue_scan(p.data, adapter_rti); }},
        {"in place", 0, [](ScanEngine& e, const ScanParts& p) { e.shift_in_place(p.data); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        header.length = c.header_length;
        header.mode = ScanMode::scan_out_only;
        data.length = 3;
        data.tdo[0] = 0x07;
        data.mask[0] = 0x07;
        data.captured[0] = 0xFF;  // an earlier 8-bit scan read all ones
        ScriptedDriver::answers.assign(1, 0x00);
        c.shift(engine, parts);
        EXPECT_EQ(vector_to_hex(data.length, data.captured), "00");
    }
}

TEST(PartMatches, compares_whole_bytes_under_the_mask) {
    struct Case {
        std::uint32_t length;
        std::vector<std::uint8_t> tdo, mask, captured;
        bool matches;
    };
    const Case cases[] = {
        {8, {0xA5}, {0xFF}, {0xA5}, true},
        {8, {0xA5}, {0xFF}, {0xA4}, false},
        {12, {0x00, 0x0F}, {0xFF, 0x0F}, {0x00, 0xFF}, true},   // masked-out bits above the length
        {12, {0x00, 0x0F}, {0xFF, 0xFF}, {0x00, 0xFF}, false},  // a mask set above the length counts
        {72,
         std::vector<std::uint8_t>(9, 0x11),
         std::vector<std::uint8_t>(9, 0xFF),
         {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x10},
         false},  // the byte after the first eight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ScanRecord r{header_vector_capacity};
        r.length = c.length;
        std::copy(c.tdo.begin(), c.tdo.end(), r.tdo.begin());
        std::copy(c.mask.begin(), c.mask.end(), r.mask.begin());
        std::copy(c.captured.begin(), c.captured.end(), r.captured.begin());
        EXPECT_EQ(part_matches(r), c.matches);
    }
}

}  // namespace
}  // namespace tapsmith::jtag
