// JAMPlayer.so's connection: the file played for one device of a two-device chain (the same
// scans as the SVF player makes for --tap), the chain's refusals and preflight, FREQUENCY and
// NOTE "MAX_FREQ" with and without jtag_set_frequency, and the signal dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "player_library.hpp"
#include "support/run_command.hpp"

namespace tapsmith::testing {
namespace {

// Listed from TDO: a 10-bit device, then a 5-bit one nearest TDI.
const std::string two_devices = "device = plain ir=10 idcode=0x0F8031CF\ndevice = plain ir=5 idcode=0x0C0FFEE1\n";
const std::string one_device = "device = plain ir=10 idcode=0x0F8031CF\n";

// The trace lines of `sim` from `from` on that start with one of `starts`.
Lines calls_from(const SimEnvironment& sim, std::size_t from, const Lines& starts) {
    const Lines all = sim.trace_exists() ? sim.trace_lines() : Lines{};
    Lines picked;
    for (std::size_t i = from; i < all.size(); ++i)
        for (const std::string& start : starts)
            if (all[i].rfind(start, 0) == 0) picked.push_back(all[i]);
    return picked;
}

std::size_t trace_size(const SimEnvironment& sim) { return sim.trace_exists() ? sim.trace_lines().size() : 0; }

// The IDCODE of the device the file is for (the 5-bit one), compared; EXIT 6 when it differs.
const std::string second_device_idcode = stapl_run(
    "BOOLEAN ok;\nIRSCAN 5, $01;\nDRSCAN 32, $FFFFFFFF, COMPARE $0C0FFEE1, $FFFFFFFF, ok;\n"
    "IF !ok THEN EXIT 6;\nPRINT \"found\";\n");

TEST(JamPlayerChain, a_file_for_one_device_gets_the_same_scans_as_the_svf_player_makes_for_it) {
    SimEnvironment sim{two_devices};
    sim.folder().write("board.jam", second_device_idcode);
    Request r(sim.folder(), "board");
    r.chain = "10,5";
    r.tap = "1";
    ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
    EXPECT_EQ(r.result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_EXITED));
    EXPECT_EQ(r.out_lines, (Lines{"found", "Exit code 0: Success"}));
    const Lines jam_scans = calls_from(sim, 0, {"scan_"});

    // The SVF file of the same two scans, played by tapsmith-cli for the same device.
    const std::size_t svf_start = trace_size(sim);
    const std::string svf = sim.folder().write("board.svf", "SIR 5 TDI (01);\nSDR 32 TDI (FFFFFFFF) TDO (0C0FFEE1);\n");
    const CommandResult cli = run_command(
        std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli",
        {"--settings", "/dev/null", "--device", "corvex", "--chain", "10,5", "--tap", "1", "--no-preflight", svf},
        sim.folder().path().string());
    ASSERT_EQ(cli.status, 0) << cli.out << cli.err;
    const Lines svf_scans = calls_from(sim, svf_start, {"scan_"});
    ASSERT_FALSE(jam_scans.empty());
    EXPECT_EQ(jam_scans, svf_scans);
    // the instruction scan is padded with the other device's BYPASS, ten ones, shifted first
    EXPECT_EQ(jam_scans.front().rfind("scan_only count=10 send=3FF", 0), 0u) << jam_scans.front();
}

struct ChainCase {
    const char* name;
    std::string config;
    std::string text;
    std::function<void(Request&)> adjust;
    std::uint32_t outcome;
    Lines out;
    std::string err_part;  // in the last .err line; empty: no .err line
};

TEST(JamPlayerChain, the_chain_choices_are_checked_before_and_while_the_file_plays) {
    const ChainCase cases[] = {
        {"the chain is read when no description is given",
         two_devices,
         second_device_idcode,
         [](Request& r) { r.tap = "1"; },
         TAPSMITH_JAM_OUTCOME_EXITED,
         {"found", "Exit code 0: Success"},
         ""},
        {"without the padding the device is not found",
         two_devices,
         second_device_idcode,
         nullptr,
         TAPSMITH_JAM_OUTCOME_EXITED,
         {"Exit code 6: Unrecognized device ID"},
         ""},
        {"a device past the chain's end",
         two_devices,
         second_device_idcode,
         [](Request& r) {
             r.chain = "10,5";
             r.tap = "2";
         },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         {"Not played: the request was refused"},
         "chain device 2 is not a device of the chain 10,5"},
        {"a chain description that is none",
         two_devices,
         second_device_idcode,
         [](Request& r) { r.chain = "10,x"; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         {"Not played: the request was refused"},
         "the chain 10,x: "},
        {"a device that is no number",
         two_devices,
         second_device_idcode,
         [](Request& r) { r.tap = "-1"; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         {"Not played: the request was refused"},
         "the chain device \"-1\" is no number"},
        {"preflight finds another chain than described",
         two_devices,
         second_device_idcode,
         [](Request& r) {
             r.chain = "10,6";
             r.preflight = 1;
         },
         TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR,
         {"Ended by an adapter failure"},
         "Preflight: the chain was given as 10,6 (IR lengths), but 2 devices were found with 10,5"},
        {"preflight passes the chain that is there",
         two_devices,
         second_device_idcode,
         [](Request& r) {
             r.chain = "10,5";
             r.tap = "1";
             r.preflight = 1;
         },
         TAPSMITH_JAM_OUTCOME_EXITED,
         {"found", "Exit code 0: Success"},
         ""},
        {"a file that pads its scans itself while a device is chosen",
         two_devices,
         stapl_run("PREIR 10;\nIRSCAN 5, $01;\n"),
         [](Request& r) {
             r.chain = "10,5";
             r.tap = "1";
         },
         TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR,
         {"Ended by an error at line 4"},
         "Line 4: the adapter: chain device 1 is chosen, so the program's own padding of its scan (10 bits "
         "before, 0 after) cannot be shifted"},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimEnvironment sim{c.config};
        sim.folder().write("board.jam", c.text);
        Request r(sim.folder(), "board");
        if (c.adjust) c.adjust(r);
        ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
        EXPECT_EQ(r.result.outcome, c.outcome);
        EXPECT_EQ(r.out_lines, c.out);
        if (c.err_part.empty()) {
            EXPECT_TRUE(r.err_lines.empty()) << r.err_lines.front();
        } else {
            ASSERT_FALSE(r.err_lines.empty());
            EXPECT_NE(r.err_lines.back().find(c.err_part), std::string::npos) << r.err_lines.back();
        }
    }
}

struct TckCase {
    const char* name;
    std::string driver;
    std::uint32_t speed_code;
    std::string text;
    Lines calls;  // jtag_speed and jtag_set_frequency after the connection
    std::uint32_t outcome;
};

// TCK is the lowest of the run's, the file's FREQUENCY and its NOTE "MAX_FREQ"; a library
// without jtag_set_frequency gets the fastest entry of the TCK list not above it.
TEST(JamPlayerTck, the_tck_never_goes_above_the_runs_the_frequency_or_the_note) {
    const std::string full = TAPSMITH_SIM_CVXLINK;
    const std::string classic = TAPSMITH_SIM_FIXTURE_CLASSIC;
    const TckCase cases[] = {
        {"FREQUENCY through jtag_set_frequency, then back to the run's TCK",
         full,
         1,
         stapl_run("FREQUENCY 1500000;\nSTATE RESET;\nFREQUENCY;\n"),
         {"jtag_set_frequency hz=1500000", "jtag_speed speed=1"},
         TAPSMITH_JAM_OUTCOME_EXITED},
        {"without jtag_set_frequency the list entry of 1.5 MHz",
         classic,
         1,
         stapl_run("FREQUENCY 1500000;\nSTATE RESET;\nFREQUENCY;\n"),
         {"jtag_speed speed=4", "jtag_speed speed=1"},
         TAPSMITH_JAM_OUTCOME_EXITED},
        {"between two entries the slower one",
         classic,
         1,
         stapl_run("FREQUENCY 1400000;\n"),
         {"jtag_speed speed=5"},
         TAPSMITH_JAM_OUTCOME_EXITED},
        {"a FREQUENCY above the run's TCK leaves it",
         classic,
         6,
         stapl_run("FREQUENCY 10000000;\n"),
         {},
         TAPSMITH_JAM_OUTCOME_EXITED},
        {"the note lowers the TCK before the program plays",
         classic,
         1,
         "NOTE \"MAX_FREQ\" \"2000000\";\n" + stapl_run("FREQUENCY 3000000;\nFREQUENCY;\n"),
         {"jtag_speed speed=3", "jtag_speed speed=3", "jtag_speed speed=3"},
         TAPSMITH_JAM_OUTCOME_EXITED},
        {"the note through jtag_set_frequency",
         full,
         1,
         "NOTE \"MAX_FREQ\" \"2000000\";\n" + stapl_run(""),
         {"jtag_set_frequency hz=2000000"},
         TAPSMITH_JAM_OUTCOME_EXITED},
        {"a note above the run's TCK changes nothing",
         full,
         7,
         "NOTE \"MAX_FREQ\" \"10000000\";\n" + stapl_run(""),
         {},
         TAPSMITH_JAM_OUTCOME_EXITED},
        {"below the slowest entry the run fails rather than clock too fast",
         classic,
         1,
         stapl_run("FREQUENCY 500;\nPRINT \"after\";\n"),
         {"jtag_speed speed=8"},
         TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR},
    };
    for (const TckCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimEnvironment sim{one_device};
        sim.folder().write("board.jam", c.text);
        Request r(sim.folder(), "board");
        r.driver_library = c.driver;
        r.speed_code = c.speed_code;
        ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
        EXPECT_EQ(r.result.outcome, c.outcome) << (r.err_lines.empty() ? "" : r.err_lines.back());
        EXPECT_EQ(calls_from(sim, 0, {"jtag_speed", "jtag_set_frequency"}), c.calls);
        EXPECT_EQ(calls_from(sim, 0, {"init_jtag_controller"}),
                  Lines{"init_jtag_controller port=0 speed=" + std::to_string(c.speed_code)});
        if (c.outcome == TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR) {
            EXPECT_EQ(r.err_lines, Lines{"Line 3: the adapter: a TCK of 500 Hz is below the slowest the driver "
                                         "library offers (1000 Hz)"});
        }
    }
}

TEST(JamPlayerDump, the_signal_dump_is_written_or_its_absence_noted) {
    struct DumpCase {
        const char* name;
        std::string driver;
        bool written;
        Lines out;
    };
    const DumpCase cases[] = {
        {"a library that writes dumps", TAPSMITH_SIM_CVXLINK, true, {"Exit code 0: Success"}},
        {"a library without jtag_set_vcd",
         TAPSMITH_SIM_FIXTURE_CLASSIC,
         false,
         {"Note: no signal dump written: the driver library has no jtag_set_vcd", "Exit code 0: Success"}},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimEnvironment sim{one_device};
        sim.folder().write("board.jam", stapl_run("IRSCAN 10, $001;\n"));
        Request r(sim.folder(), "board");
        r.driver_library = c.driver;
        r.signal_dump_path = sim.folder().file("board.vcd");
        ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
        EXPECT_EQ(r.out_lines, c.out);
        EXPECT_TRUE(r.err_lines.empty());
        EXPECT_EQ(std::filesystem::exists(r.signal_dump_path), c.written);
        if (c.written) {
            EXPECT_GT(std::filesystem::file_size(r.signal_dump_path), 0u);
        }
    }
}

}  // namespace
}  // namespace tapsmith::testing
