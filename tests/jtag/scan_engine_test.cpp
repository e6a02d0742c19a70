// The scan engine: comparison under the mask, the tries loop with the caller's pause, and the
// dry run, over a driver in the process whose TDO answers are scripted.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "jtag_io/driver_loader.hpp"
#include "support/fake_clock.hpp"
#include "support/recording_host.hpp"

namespace tapsmith::jtag {
namespace {

// Every scan_io, and every scan_only that captures, takes the next scripted byte (bits above the
// count stay as they were); jtag_io_error answers 1 once `lose_after` scan_io calls have been made
// (never while it is negative).
struct ScriptedDriver {
    static inline std::deque<std::uint8_t> answers;
    static inline int scans = 0;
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
    jtag_io::FunctionTableLoader loader{{{"cvxlink.so", "/drivers/cvxlink.so", platform::FileVersion{0x00020000, 1},
                                          ScriptedDriver::table()}}};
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
    adapter.set_dry_run(true);
    data.captured[0] = 0x00;  // stale bits that would not match
    int pauses = 0;
    const auto outcome = engine.scan_with_tries(ScanRegister::Data, parts, adapter_rti, 5, [&] { ++pauses; });
    EXPECT_TRUE(outcome.passed);
    EXPECT_EQ(outcome.tries_made, 1u);
    EXPECT_EQ(ScriptedDriver::scans, 0);
    EXPECT_FALSE(engine.part_failed(data));
    EXPECT_EQ(pauses, 0);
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
        {72, std::vector<std::uint8_t>(9, 0x11), std::vector<std::uint8_t>(9, 0xFF),
         {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x10}, false},  // the byte after the first eight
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
