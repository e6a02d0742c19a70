// The XSVF player: hand-made files for every command, read in the syntax check and played on
// the simulated chain (in process), checked by their report lines and the calls and bits that
// reached the adapter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/library_files.hpp"
#include "sim_in_process.hpp"
#include "support/sim_environment.hpp"
#include "xsvf_player/player.hpp"

namespace tapsmith::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// A file's bytes, written as numbers.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// The chain: one device with an 8-bit instruction register whose IDCODE the files expect.
constexpr const char* chain = "device = plain ir=8 idcode=0x06E5E093\n";

class XsvfPlayer : public ::testing::Test {
protected:
    XsvfPlayer() {
        host.opts.device = run::Device::Corvex;
        host.opts.runtest_unit = run::RuntestUnit::TckPulses;
        host.opts.tck = run::TckSpeed::Mhz1_0;  // a pulse takes a microsecond: no time is left to wait
    }

    // One pass over `file`; the report's error lines.
    Lines pass(const std::string& file, run::PassMode mode) {
        host.report.clear();
        host.opts.file_name = sim.folder().write("program.xsvf", file);
        player->run_pass(mode);
        Lines errors;
        for (const auto& line : host.report)
            if (line.rfind("Byte ", 0) == 0) errors.push_back(line);
        return errors;
    }
    // The last three report lines: the statistics.
    Lines statistics() const { return Lines(host.report.end() - 3, host.report.end()); }
    // The adapter calls of the execute pass without the connection's own and the link checks,
    // vectors left out; the jtag_flush that ends every pass is left out too, those before a
    // wait stay.
    Lines calls() const {
        Lines out;
        for (const auto& call : sim.calls())
            if (call.rfind("jtag_io_error", 0) != 0 && call.rfind("init_", 0) != 0 &&
                call.rfind("jtag_driver_", 0) != 0 && call.rfind("state_jump", 0) != 0)
                out.push_back(call);
        if (!out.empty() && out.back() == "jtag_flush") out.pop_back();
        return out;
    }
    // The trace lines that hold `word`, whole.
    Lines trace_with(const std::string& word) const {
        Lines out;
        for (const auto& line : sim.trace_lines())
            if (line.find(word) != std::string::npos) out.push_back(line);
        return out;
    }

    SimEnvironment sim{chain};
    RecordingHost host;
    run::RunControl control;
    FakeClock clock;
    jtag_io::FunctionTableLoader loader = sim::in_process_loader();
    std::unique_ptr<jtag_io::Adapter> adapter = std::make_unique<jtag_io::Adapter>(host, host, loader);
    std::unique_ptr<xsvf::Player> player = std::make_unique<xsvf::Player>(host, control, *adapter, clock);
};

// ---- Reading: the syntax check walks every command and stops at the first fault -----------

struct ReadCase {
    const char* name;
    std::string file;
    Lines errors;
    std::uint32_t commands;
    std::uint64_t bytes;
};

// Every command once, well formed, and no XCOMPLETE at the end.
const std::string every_command = bytes({
    0x07, 0x00,                                                        // XREPEAT 0
    0x04, 0x00, 0x00, 0x00, 0x00,                                      // XRUNTEST 0
    0x08, 0x00, 0x00, 0x00, 0x08,                                      // XSDRSIZE 8
    0x01, 0xFF,                                                        // XTDOMASK
    0x02, 0x08, 0x01,                                                  // XSIR 8 01
    0x15, 0x00, 0x08, 0x01,                                            // XSIR2 8 01
    0x03, 0xAA,                                                        // XSDR
    0x09, 0xAA, 0xAA,                                                  // XSDRTDO
    0x0A, 0xF0, 0x0F,                                                  // XSETSDRMASKS
    0x0B, 0x10, 0x02, 0x05, 0x06,                                      // XSDRINC start, 2 values of 4 bits
    0x0C, 0x01, 0x0D, 0x02, 0x0E, 0x03,                                // XSDRB, XSDRC, XSDRE
    0x0F, 0x01, 0x01, 0x10, 0x02, 0x02, 0x11, 0x03, 0x03,              // XSDRTDOB, C, E
    0x12, 0x01,                                                        // XSTATE IDLE
    0x13, 0x01, 0x14, 0x01,                                            // XENDIR, XENDDR
    0x16, 'h',  'i',  0x00,                                            // XCOMMENT
    0x17, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A,                          // XWAIT
    0x18, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,  // XWAITSTATE
    0x1C, 0x01,                                                        // XTRST OFF
});

const std::vector<ReadCase> read_cases = {
    {"an empty file is complete", "", {}, 0, 0},
    {"every command, the file ending after a whole one", every_command, {}, 23, every_command.size()},
    // nothing after XCOMPLETE is read, not even a byte that names no command
    {"bytes after XCOMPLETE", bytes({0x00, 0x05, 0xFF}), {}, 1, 1},
    {"an unknown command byte",
     bytes({0x12, 0x01, 0x05, 0x12, 0x01}),
     {"Byte   2  0x05      UNKNOWN XSVF COMMAND"},
     2,
     3},
    {"a file ending inside a number",
     bytes({0x04, 0x00, 0x00}),
     {"Byte   0  XRUNTEST  File ends inside the command"},
     1,
     3},
    {"XSDRSIZE 0",
     bytes({0x08, 0, 0, 0, 0}),
     {"Byte   0  XSDRSIZE  XSDRSIZE 0: a data scan needs at least one bit"},
     1,
     5},
    {"a vector beyond the end of the file",
     bytes({0x08, 0, 0, 0, 0x20, 0x03, 0x12, 0x34}),
     {"Byte   5  XSDR      Length goes beyond the end of the file"},
     2,
     8},
    {"an instruction beyond the end of the file",
     bytes({0x02, 0x10, 0x01}),
     {"Byte   0  XSIR      Length goes beyond the end of the file"},
     1,
     3},
    {"a state byte above 15", bytes({0x12, 0x10}), {"Byte   0  XSTATE    State byte above 15"}, 1, 2},
    {"an end state byte above 1", bytes({0x13, 0x02}), {"Byte   0  XENDIR    End state byte must be 0 or 1"}, 1, 2},
    {"a TRST mode above 3", bytes({0x1C, 0x04}), {"Byte   0  XTRST     TRST mode byte above 3"}, 1, 2},
    {"a comment without its end", bytes({0x16, 'a', 'b'}), {"Byte   0  XCOMMENT  File ends inside the command"}, 1, 3},
    {"a data scan before XSDRSIZE", bytes({0x03, 0x00}), {"Byte   0  XSDR      No XSDRSIZE given"}, 1, 1},
    // what follows a fault cannot be parsed: the pass ends with the first error line
    {"two faults", bytes({0x05, 0x06}), {"Byte   0  0x05      UNKNOWN XSVF COMMAND"}, 1, 1},
    // a long name pushes the text right, as a long keyword does in an SVF report
    {"a long command name", bytes({0x0A, 0x00}), {"Byte   0  XSETSDRMASKSNo XSDRSIZE given"}, 1, 1},
};

TEST_F(XsvfPlayer, syntax_check_reads_each_file_to_its_end_or_its_first_fault) {
    for (const ReadCase& c : read_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(pass(c.file, run::PassMode::SyntaxCheck), ElementsAreArray(c.errors));
        EXPECT_THAT(statistics(),
                    ElementsAre("Commands: " + std::to_string(c.commands), "Bytes:    " + std::to_string(c.bytes),
                                "Errors:   " + std::to_string(c.errors.size())));
    }
    EXPECT_FALSE(sim.trace_exists()) << "the syntax check reached the adapter";
}

// ---- Playing: scans, compares, retries and waits on the simulated chain -------------------

// XSIR 8 IDCODE, XSDRSIZE 32, XTDOMASK of all ones, XREPEAT n, XRUNTEST us, XSDRTDO expecting
// `expected`.
std::string idcode_read(int expected_low_byte, int repeat, int runtest_us) {
    return bytes({0x02,
                  0x08,
                  0x01,
                  0x08,
                  0,
                  0,
                  0,
                  32,
                  0x01,
                  0xFF,
                  0xFF,
                  0xFF,
                  0xFF,
                  0x07,
                  repeat,
                  0x04,
                  (runtest_us >> 24) & 0xFF,
                  (runtest_us >> 16) & 0xFF,
                  (runtest_us >> 8) & 0xFF,
                  runtest_us & 0xFF,
                  0x09,
                  0,
                  0,
                  0,
                  0,
                  0x06,
                  0xE5,
                  0xE0,
                  expected_low_byte});
}

TEST_F(XsvfPlayer, a_matching_scan_passes_and_the_vectors_reach_the_chain_least_significant_bit_first) {
    EXPECT_THAT(pass(idcode_read(0x93, 0, 0), run::PassMode::Execute), ElementsAre());
    EXPECT_THAT(trace_with("scan_io"), ElementsAre("scan_io kind=1 count=32 send=00000000 capture=06E5E093 state=1"));
    EXPECT_THAT(trace_with("scan_out"), ElementsAre("scan_out kind=0 count=8 send=01 state=1"));
}

TEST_F(XsvfPlayer, a_mismatch_is_tried_again_as_xrepeat_says_and_shows_expected_mask_and_captured) {
    // XSDRTDO at offset 20
    EXPECT_THAT(pass(idcode_read(0x92, 2, 0), run::PassMode::Execute),
                ElementsAre("Byte  20  XSDRTDO   Mismatch on expected SCAN value",
                            "Byte  20  XSDRTDO    sent: 06E5E092", "Byte  20  XSDRTDO    mask: FFFFFFFF",
                            "Byte  20  XSDRTDO    back: 06E5E093", "Byte  20  XSDRTDO    FAILED AFTER 3 TRIES"));
    // with XRUNTEST 0 each try ends in the end state and the next follows at once
    EXPECT_THAT(calls(), ElementsAre("scan_out kind=0 count=8 state=1", "scan_io kind=1 count=32 state=1",
                                     "scan_io kind=1 count=32 state=1", "scan_io kind=1 count=32 state=1"));
}

TEST_F(XsvfPlayer, a_failed_compare_hands_its_bits_to_the_host_after_its_lines) {
    EXPECT_EQ(pass(idcode_read(0x92, 2, 0), run::PassMode::Execute).size(), 5u);
    ASSERT_EQ(host.mismatches.size(), 1u);
    EXPECT_EQ(host.mismatch_at[0], 6u);  // "RUNNING" and the five lines
    EXPECT_EQ(host.mismatches[0].tries, 3u);
    EXPECT_EQ(jtag::explain_mismatch(host.mismatches[0]),
              Lines{"Byte  20  XSDRTDO   bit 0 differs: 1 of 32 under the mask"});
    ASSERT_NE(player->mismatches().find(1), nullptr);
}

// The first capture comes back inverted, every later one as the device gives it: the report
// shows the first try beside the last (counted as no error), and the record keeps both, whether
// the tries follow at once or pause in Pause-DR.
TEST_F(XsvfPlayer, a_retried_compare_whose_first_try_differed_reports_and_keeps_that_try) {
    sim.folder().write("sim.conf", std::string(chain) + "flip_tdo_scans = 1\ntrace = " + sim.trace_file() + "\n");
    for (const int runtest_us : {0, 100}) {
        SCOPED_TRACE(runtest_us);
        host.mismatches.clear();
        // a fresh connection: the first capture is inverted again
        player.reset();
        adapter = std::make_unique<jtag_io::Adapter>(host, host, loader);
        player = std::make_unique<xsvf::Player>(host, control, *adapter, clock);
        EXPECT_THAT(
            pass(idcode_read(0x92, 2, runtest_us), run::PassMode::Execute),
            ElementsAre("Byte  20  XSDRTDO   Mismatch on expected SCAN value", "Byte  20  XSDRTDO    sent: 06E5E092",
                        "Byte  20  XSDRTDO    mask: FFFFFFFF", "Byte  20  XSDRTDO    back: 06E5E093",
                        "Byte  20  XSDRTDO    first try: F91A1F6C", "Byte  20  XSDRTDO    FAILED AFTER 3 TRIES"));
        EXPECT_EQ(statistics().back(), "Errors:   5");
        ASSERT_EQ(host.mismatches.size(), 1u);
        const jtag::ScanMismatch& m = host.mismatches[0];
        EXPECT_EQ(m.report_lines, 6u);
        EXPECT_EQ(m.part(jtag::ScanPartKind::Data).first_captured, (std::vector<std::uint8_t>{0x6C, 0x1F, 0x1A, 0xF9}));
        EXPECT_EQ(jtag::explain_mismatch(m), (Lines{"Byte  20  XSDRTDO   bit 0 differs: 1 of 32 under the mask",
                                                    "Byte  20  XSDRTDO   first try: bits 1-31 differ: 31 of 32 under "
                                                    "the mask"}));
    }
}

TEST_F(XsvfPlayer, a_signal_dump_reaches_the_driver_before_its_first_cycle_and_closes_with_the_pass) {
    const std::string vcd = sim.folder().file("board.vcd");
    host.opts.signal_dump_file = vcd;
    pass(idcode_read(0x93, 0, 0), run::PassMode::SyntaxCheck);
    EXPECT_FALSE(std::filesystem::exists(vcd));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_THAT(pass(idcode_read(0x93, 0, 0), run::PassMode::Execute), ElementsAre());
        const Lines all = sim.calls();
        const auto opened = std::find(all.begin(), all.end(), "jtag_set_vcd path=" + vcd);
        ASSERT_NE(opened, all.end());
        // the first pass connects with the dump asked for; the second opens it afresh
        if (run == 1) {
            EXPECT_EQ(opened, all.begin());
        }
        EXPECT_EQ(all.back(), "jtag_set_vcd path=none");
        EXPECT_EQ(std::count(all.begin(), all.end(), "jtag_set_vcd path=" + vcd), run);
        std::ifstream in(vcd);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("$timescale 1 ps $end"), std::string::npos);
        EXPECT_NE(text.find("sDRSHIFT &"), std::string::npos);
    }
}

TEST_F(XsvfPlayer, a_driver_that_cannot_dump_signals_gives_one_note_and_the_pass_goes_on) {
    auto entry_points = sim::in_process_entry_points();
    entry_points.jtag_set_vcd = nullptr;
    jtag_io::FunctionTableLoader without_vcd(
        {{TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), "in-process/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
          platform::FileVersion{0x00020000, 0x00000001}, entry_points}});
    jtag_io::Adapter plain(host, host, without_vcd);
    xsvf::Player player_without(host, control, plain, clock);
    host.opts.signal_dump_file = sim.folder().file("board.vcd");
    host.opts.file_name = sim.folder().write("program.xsvf", idcode_read(0x92, 0, 0));
    player_without.run_pass(run::PassMode::Execute);
    EXPECT_EQ(std::count(host.report.begin(), host.report.end(), std::string(jtag::no_signal_dump_note)), 1);
    EXPECT_EQ(host.report[host.report.size() - 5], jtag::no_signal_dump_note);  // before the statistics
    EXPECT_EQ(host.report.back(), "Errors:   5");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(XsvfPlayer, a_retry_with_xruntest_clocks_once_more_in_shift_dr_and_waits_a_quarter_longer) {
    EXPECT_EQ(pass(idcode_read(0x92, 1, 1000), run::PassMode::Execute).size(), 5u);
    // Exit1-DR to Pause-DR; Exit2-DR to Shift-DR; one clock there to Exit1-DR, Update-DR,
    // Run-Test/Idle; 1250 us; the last try from Capture-DR to the end state; 1250 us again. Each
    // wait begins once the work before it is done (jtag_flush).
    EXPECT_THAT(calls(),
                ElementsAre("scan_out kind=0 count=8 state=1", "scan_io kind=1 count=32 state=2", "state_move state=4",
                            "scan_out kind=2 count=1 state=1", "scan_only count=1250", "jtag_flush",
                            "scan_io kind=1 count=32 state=1", "scan_only count=1250", "jtag_flush"));
}

TEST_F(XsvfPlayer, a_scan_that_passes_before_its_last_try_goes_on_from_pause_dr_to_its_end_state) {
    EXPECT_THAT(pass(idcode_read(0x93, 1, 100), run::PassMode::Execute), ElementsAre());
    EXPECT_THAT(calls(), ElementsAre("scan_out kind=0 count=8 state=1", "scan_io kind=1 count=32 state=2",
                                     "state_move state=1", "scan_only count=100", "jtag_flush"));
}

TEST_F(XsvfPlayer, shift_dr_blocks_stay_in_shift_dr_until_the_last_and_their_tdo_forms_compare_every_bit) {
    const std::string file = bytes({0x08, 0, 0, 0, 8, 0x01, 0x00,  // XTDOMASK 00: ignored by the TDO forms
                                    0x14, 0x01,                    // XENDDR Pause-DR
                                    0x0F, 0x11, 0x93, 0x10, 0x22, 0xE0, 0x11, 0x33, 0x00});
    // the IDCODE comes out a byte a block, 93, E0, E5; the last block expects 00
    EXPECT_THAT(pass(file, run::PassMode::Execute),
                ElementsAre("Byte  15  XSDRTDOE  Mismatch on expected SCAN value", "Byte  15  XSDRTDOE   sent: 00",
                            "Byte  15  XSDRTDOE   mask: FF", "Byte  15  XSDRTDOE   back: E5",
                            "Byte  15  XSDRTDOE   FAILED AFTER 1 TRY"));
    EXPECT_THAT(calls(), ElementsAre("state_move state=4", "scan_only count=8", "scan_only count=8",
                                     "scan_io kind=2 count=8 state=2"));
}

TEST_F(XsvfPlayer, xsdrinc_counts_the_address_field_up_and_puts_each_value_into_the_data_field) {
    const std::string file = bytes({0x08, 0, 0, 0, 8, 0x0A, 0xF0, 0x0F, 0x0B, 0x10, 0x02, 0x05, 0x06});
    EXPECT_THAT(pass(file, run::PassMode::Execute), ElementsAre());
    Lines sent;
    for (const auto& line : trace_with("scan_io")) sent.push_back(line.substr(0, line.find(" capture")));
    EXPECT_THAT(sent, ElementsAre("scan_io kind=1 count=8 send=10", "scan_io kind=1 count=8 send=25",
                                  "scan_io kind=1 count=8 send=36"));
}

TEST_F(XsvfPlayer, xstate_and_xwait_move_through_the_driver_states) {
    const std::string file =
        bytes({0x12, 0x00, 0x12, 0x01, 0x17, 0x06, 0x0D, 0, 0, 0, 3, 0x18, 0x01, 0x01, 0, 0, 0, 7, 0, 0, 0, 0});
    EXPECT_THAT(pass(file, run::PassMode::Execute), ElementsAre());
    EXPECT_THAT(calls(), ElementsAre("state_move state=0", "state_move state=1", "state_move state=2",
                                     "scan_only count=3", "jtag_flush", "state_move state=3", "state_move state=1",
                                     "scan_only count=7", "state_move state=1"));
}

TEST_F(XsvfPlayer, waits_are_microseconds_and_with_tck_pulses_the_pulses_come_first_then_the_time_they_did_not_take) {
    // the fake clock stands still while the adapter clocks: all the time is still to wait
    for (const bool pulses : {false, true}) {
        SCOPED_TRACE(pulses);
        const std::size_t earlier = calls().size();
        host.opts.runtest_unit = pulses ? run::RuntestUnit::TckPulses : run::RuntestUnit::Microseconds;
        const std::int64_t start = clock.now;
        EXPECT_THAT(pass(bytes({0x17, 0x01, 0x01, 0, 0, 0x17, 0x70}), run::PassMode::Execute),
                    ElementsAre());  // 6000 us
        Lines clocked;
        const Lines now = calls();
        for (std::size_t i = earlier; i < now.size(); ++i)
            if (now[i].rfind("scan_only", 0) == 0) clocked.push_back(now[i]);
        if (pulses)
            EXPECT_THAT(clocked, ElementsAre("scan_only count=1501", "scan_only count=1501", "scan_only count=1501",
                                             "scan_only count=1497"));
        else EXPECT_TRUE(clocked.empty());
        EXPECT_GE(clock.now - start, 6000);
        EXPECT_LT(clock.now - start, 7000);
    }
}

// A scan longer than the first buffers grows them; one the memory limit does not allow is
// refused, and so is one whose vector the file does not hold, before anything grows.
TEST_F(XsvfPlayer, long_scans_grow_the_buffers_within_the_memory_limit) {
    constexpr std::uint32_t bits = 2'100'000;  // beyond the 2,088,960 bits the buffers start with
    const std::string size = bytes({0x08, (bits >> 24) & 0xFF, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF});
    const std::string scan = size + bytes({0x03}) + std::string(bits / 8, '\x5A');
    EXPECT_THAT(pass(scan, run::PassMode::SyntaxCheck), ElementsAre());
    EXPECT_THAT(pass(size + bytes({0x03, 0x12}), run::PassMode::SyntaxCheck),
                ElementsAre("Byte   5  XSDR      Length goes beyond the end of the file"));
    player = std::make_unique<xsvf::Player>(host, control, *adapter, clock);
    player->set_memory_limit(1);
    EXPECT_THAT(pass(scan, run::PassMode::SyntaxCheck),
                ElementsAre("Byte   5  XSDR      not enough memory for a scan of 2100000 bits"));
}

TEST_F(XsvfPlayer, xtrst_drives_the_line_and_refuses_z_and_any_use_after_absent) {
    EXPECT_THAT(pass(bytes({0x1C, 0x00, 0x1C, 0x01}), run::PassMode::Execute), ElementsAre());
    EXPECT_THAT(calls(), ElementsAre("jtag_trst level=1", "jtag_trst level=0"));
    EXPECT_THAT(pass(bytes({0x1C, 0x02}), run::PassMode::Execute),
                ElementsAre("Byte   0  XTRST     Tristate of TRST not supported"));
    EXPECT_THAT(pass(bytes({0x1C, 0x03, 0x1C, 0x00}), run::PassMode::Execute),
                ElementsAre("Byte   2  XTRST     TRST previously defined as ABSENT"));
}

// ---- The run procedure: both passes, progress, Abort ---------------------------------------

TEST_F(XsvfPlayer, a_run_has_both_passes_with_the_svf_layout) {
    host.opts.file_name = sim.folder().write("program.xsvf", idcode_read(0x93, 0, 0));
    player->do_xsvf_file();
    EXPECT_THAT(host.report, ElementsAre("SYNTAX CHECK", "", "Commands: 6", "Bytes:    29", "Errors:   0", "",
                                         "RUNNING", "", "Commands: 6", "Bytes:    29", "Errors:   0"));
    EXPECT_EQ(host.progress_max, 6u);
    EXPECT_EQ(host.events.back(), "abort hidden");
}

TEST_F(XsvfPlayer, abort_stops_the_pass_at_its_next_command) {
    std::string file;
    for (int i = 0; i < 40; ++i) file += bytes({0x12, 0x01});
    host.on_poll = [this] { control.request_abort(); };
    pass(file, run::PassMode::Execute);
    EXPECT_THAT(Lines(host.report.end() - 5, host.report.end()),
                ElementsAre("*** USER ABORTED ***", "", "Commands: 16", "Bytes:    32", "Errors:   0"));
}

// The retry series of a fuzz input that ran for hours: XREPEAT 138, XRUNTEST 10,616,932 us and
// each pause a quarter longer. Its pauses let the window breathe, and Abort ends the series
// and the pass.
TEST_F(XsvfPlayer, abort_ends_a_retry_series_within_its_pause) {
    struct Case {
        const char* name;
        run::RuntestUnit unit;
        std::int64_t step_per_read;  // fake microseconds a counter read (a piece of pulses) takes
        int abort_at;
        const char* failed_after;
    };
    const Case cases[] = {
        // each pause of 13 s or more polls about every 50 ms: the 300th poll is in the second
        {"microseconds", run::RuntestUnit::Microseconds, 1, 300, "FAILED AFTER 2 TRIES"},
        // 13 million pulses at 1 MHz, polled between pieces of 1501
        {"TCK pulses", run::RuntestUnit::TckPulses, 1501, 3, "FAILED AFTER 1 TRY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.opts.runtest_unit = c.unit;
        clock.step_per_read = c.step_per_read;
        host.polls = 0;
        host.on_poll = [&] {
            if (host.polls == c.abort_at) control.request_abort();
        };
        const std::size_t earlier = calls().size();
        const std::int64_t start = clock.now;
        const Lines errors = pass(idcode_read(0x92, 138, 10'616'932), run::PassMode::Execute);
        ASSERT_EQ(errors.size(), 5u);
        EXPECT_EQ(errors.back(), std::string("Byte  20  XSDRTDO    ") + c.failed_after);
        EXPECT_THAT(Lines(host.report.end() - 5, host.report.end()),
                    ElementsAre("*** USER ABORTED ***", "", "Commands: 6", "Bytes:    29", "Errors:   5"));
        EXPECT_LT(clock.now - start, 60'000'000);
        std::size_t pieces = 0;
        const Lines now = calls();
        for (std::size_t i = earlier; i < now.size(); ++i) pieces += now[i].rfind("scan_only", 0) == 0 ? 1 : 0;
        EXPECT_LT(pieces, 200u);
    }
}

}  // namespace
}  // namespace tapsmith::testing
