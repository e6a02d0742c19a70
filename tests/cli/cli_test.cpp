// tapsmith-cli: flags, exit status, report on standard output, messages on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "command_line/cli_options.hpp"
#include "run_command.hpp"
#include "signalled_run.hpp"
#include "sim_environment.hpp"

namespace tapsmith::cli {
namespace {

using testing::run_command;

class Cli : public ::testing::Test {
protected:
    Cli() {
        dir_ =
            std::filesystem::temp_directory_path() / ("tapsmith_cli_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        settings_ = (dir_ / "settings.ini").string();
        std::ofstream(settings_) << "";
    }
    ~Cli() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    testing::CommandResult cli(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--settings", settings_});
        return run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", args, dir_.string(), input);
    }
    std::filesystem::path dir_;
    std::string settings_;
};

TEST_F(Cli, clean_file_exits_zero_and_prints_the_report) {
    const auto file = write("ok.svf", "ENDDR IDLE;\n");
    const auto r = cli({"--no-execute", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "SYNTAX CHECK\n\nCommands: 1\nLines:    2\nErrors:   0\n\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, errors_exit_one) {
    const auto file = write("bad.svf", "FOO;\n");
    const auto r = cli({"--no-syntax-check", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "RUNNING\nLine   1  FOO       UNKNOWN COMMAND or KEYWORD\n\nCommands: 1\nLines:    2\nErrors:   1\n");
}

TEST_F(Cli, usage_and_file_errors_exit_two_with_one_line) {
    struct Case {
        std::vector<std::string> args;
        const char* err_part;
    };
    const Case cases[] = {
        {{"missing.svf"}, "File Not Found: missing.svf"},
        {{}, "no program file given"},
        {{"--port", "16", "x.svf"}, "invalid value for --port"},
        {{"--tck", "9 Mhz.", "x.svf"}, "invalid value for --tck"},
        {{"--bogus", "x.svf"}, "unknown option --bogus"},
        {{"a.svf", "b.svf"}, "only one program file"},
        {{"--on-error"}, "needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err_part);
        const auto r = cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Cli, report_flag_writes_the_text_report_beside_the_program_file) {
    const auto file = write("board", "FOO;\n");  // no extension: board.txt
    const auto r = cli({"--no-execute", "--report", "--quiet", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::ifstream in(dir_ / "board.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "SYNTAX CHECK\r\nLine   1  FOO       UNKNOWN COMMAND or KEYWORD\r\n\r\n"
              "Commands: 1\r\nLines:    2\r\nErrors:   1\r\n\r\n");
}

TEST_F(Cli, settings_file_gives_the_defaults_and_flags_override_them) {
    std::ofstream(settings_) << "[SVF_Player]\nsyntax check=0\nOn Error=0\n";
    const auto file = write("p.svf", "FOO;\nBAR;\n");
    auto r = cli({file});
    EXPECT_EQ(r.out.rfind("RUNNING\n", 0), 0u) << r.out;        // no syntax check
    EXPECT_NE(r.out.find("Commands: 1\n"), std::string::npos);  // Stop after the first error
    r = cli({"--syntax-check", "--on-error", "retry", file});
    EXPECT_EQ(r.out.rfind("SYNTAX CHECK\n", 0), 0u);
    EXPECT_NE(r.out.find("Commands: 2\n"), std::string::npos);
}

TEST_F(Cli, full_svf_comes_from_the_settings_or_the_flags_and_the_plain_player_points_to_it) {
    const auto file = write("vendor.svf", "FREQUENCY 1.00E+06 HZ;\nRUNTEST IDLE 2 TCK 1.00E-002 SEC;\n");
    const std::string note =
        "tapsmith-cli: note: this file holds FREQUENCY, RUNTEST by time or scans longer than 2088960 bits, "
        "which --full-svf plays\n";
    auto r = cli({"--no-execute", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, note);
    EXPECT_NE(r.out.find("FREQUENCY not yet implemented"), std::string::npos) << r.out;  // the report as it was

    r = cli({"--no-execute", "--full-svf", file});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");

    std::ofstream(settings_) << "[SVF_Player]\nFull SVF=1\n";
    EXPECT_EQ(cli({"--no-execute", file}).status, 0);
    r = cli({"--no-execute", "--no-full-svf", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, note);
}

TEST_F(Cli, log_flag_writes_scanhand_log_in_the_working_folder) {
    const auto file = write("p.svf", "SIR 8 TDI (A5);\n");
    cli({"--log", "--no-execute", file});
    EXPECT_TRUE(std::filesystem::exists(dir_ / "scanhand.log"));
}

TEST(CliOptions, flags_map_to_the_options_of_the_window) {
    std::string error;
    const auto o = parse_command_line(
        {"--type", "svf", "--on-error", "stop", "--retries", "abc", "--show-retries", "--runtest", "us", "--device",
         "Corvex2", "--port", "USB 12", "--tck", "850 Khz.", "--answer", "yes", "f.svf"},
        run::RunOptions{}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->run.on_scan_error, run::OnScanError::Stop);
    EXPECT_EQ(o->run.retry_text, "abc");  // judged by every SDR, not here
    EXPECT_TRUE(o->run.show_retries);
    EXPECT_EQ(o->run.runtest_unit, run::RuntestUnit::Microseconds);
    EXPECT_EQ(o->run.device, run::Device::Corvex2);
    EXPECT_EQ(o->run.port, 12);
    EXPECT_EQ(o->run.tck, run::TckSpeed::Khz850);
    EXPECT_EQ(o->answer, true);
    EXPECT_EQ(o->run.file_name, "f.svf");

    // Devices in any case, or by position; the target as given (the driver judges it).
    const struct {
        const char* text;
        run::Device device;
    } devices[] = {{"corvex", run::Device::Corvex},
                   {"CORVEX2", run::Device::Corvex2},
                   {"Ftdi", run::Device::Ftdi},
                   {"nEtWoRk", run::Device::Network},
                   {"3", run::Device::Network},
                   {"USB-Blaster", run::Device::UsbBlaster},
                   {"usb-blaster", run::Device::UsbBlaster},
                   {"4", run::Device::UsbBlaster},
                   {"CMSIS-DAP", run::Device::CmsisDap},
                   {"cmsis-dap", run::Device::CmsisDap},
                   {"5", run::Device::CmsisDap}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.text);
        const auto with =
            parse_command_line({"--device", d.text, "--target", "xvc:[::1]:2542", "f.svf"}, run::RunOptions{}, error);
        ASSERT_TRUE(with) << error;
        EXPECT_EQ(with->run.device, d.device);
        EXPECT_EQ(with->run.target, "xvc:[::1]:2542");
    }
    EXPECT_FALSE(parse_command_line({"--device", "usb", "f.svf"}, run::RunOptions{}, error));
    EXPECT_FALSE(parse_command_line({"--device", "usbblaster", "f.svf"}, run::RunOptions{}, error));
    // The help names every device and both kinds of target.
    EXPECT_NE(usage_text().find("--device Corvex|Corvex2|FTDI|Network|USB-Blaster|CMSIS-DAP"), std::string::npos);
    EXPECT_NE(usage_text().find("CMSIS-DAP: dap:HOST:PORT"), std::string::npos);

    const auto by_index = parse_command_line({"--tck=7", "--port=3", "f.svf"}, run::RunOptions{}, error);
    ASSERT_TRUE(by_index);
    EXPECT_EQ(by_index->run.tck, run::TckSpeed::Khz1);
    EXPECT_EQ(by_index->run.port, 3);

    const auto diagnosis =
        parse_command_line({"--explain", "--vcd", "out/cycles.vcd", "f.svf"}, run::RunOptions{}, error);
    ASSERT_TRUE(diagnosis) << error;
    EXPECT_TRUE(diagnosis->explain);
    EXPECT_EQ(run::signal_dump_path(diagnosis->run), "out/cycles.vcd");
    EXPECT_FALSE(parse_command_line({"--vcd=", "f.svf"}, run::RunOptions{}, error));
}

// One device whose IDCODE the files read: instruction 01 selects it.
constexpr const char* idcode_chain = "device = plain ir=8 idcode=0x06E5E093\n";

TEST_F(Cli, explain_names_the_differing_bits_on_standard_error_and_the_report_stays_as_it_was) {
    const testing::ScopedEnv env("TAPSMITH_SIM", write("sim.conf", idcode_chain));
    const auto file = write("idcode.svf",
                            "SIR 8 TDI(01);\nSDR 32 TDI(0) TDO(06E5E09C) MASK(FFFFFFFF);\n"
                            "HDR 4 TDI(0) TDO(1);\nSDR 32 TDI(0) TDO(06E5E093);\n");
    const std::vector<std::string> args = {"--no-syntax-check", "--retries", "1", file};
    const auto plain = cli(args);
    std::vector<std::string> explaining = args;
    explaining.insert(explaining.begin(), "--explain");
    const auto explained = cli(explaining);
    EXPECT_EQ(explained.status, 1);
    EXPECT_EQ(explained.out, plain.out);
    EXPECT_EQ(plain.err, "");
    // the header, shifted first, takes the IDCODE's lowest four bits (3), the data the rest
    EXPECT_EQ(explained.err,
              "Line   2  SDR       bits 0-3 differ: 4 of 32 under the mask\n"
              "Line   4  SDR       header bit 1 differs: 1 of 4 under the mask\n"
              "Line   4  SDR       bits 1, 3-4, 7, 9-13, 15-17, 19, 23, 25-26 differ: 16 of 32 under "
              "the mask\n");
}

TEST_F(Cli, a_signal_dump_that_cannot_be_created_gives_one_note_naming_it_and_counts_no_error) {
    const testing::ScopedEnv env("TAPSMITH_SIM", write("sim.conf", idcode_chain));
    const auto file = write("board.svf", "SIR 8 TDI(01);\nSDR 32 TDI(0) TDO(06E5E093);\n");
    std::filesystem::create_directories(dir_ / "folder");
    struct Case {
        std::string vcd;
        std::string reason;
    };
    std::vector<Case> cases = {{"missing/board.vcd", "No such file or directory"}, {"folder", "Is a directory"}};
    // root writes into a read-only folder all the same
    if (::geteuid() != 0) {
        std::filesystem::create_directories(dir_ / "read-only");
        std::filesystem::permissions(dir_ / "read-only",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        cases.push_back({"read-only/board.vcd", "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vcd);
        const auto r = cli({"--vcd", c.vcd, file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string note = "Note: no signal dump written: " + c.vcd + ": " + c.reason + "\n";
        const auto at = r.out.find(note);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Note:", at + 1), std::string::npos) << "one note: " << r.out;
        // the execute pass's statistics follow it
        EXPECT_EQ(r.out.substr(at + note.size()), "\nCommands: 2\nLines:    3\nErrors:   0\n");
    }
    std::error_code ignored;  // so that the folder can be removed
    std::filesystem::permissions(dir_ / "read-only", std::filesystem::perms::owner_all, ignored);
}

TEST_F(Cli, a_signal_dump_holds_every_cycle_at_the_tck_in_force_and_converts_for_gtkwave) {
    const testing::ScopedEnv env("TAPSMITH_SIM", write("sim.conf", idcode_chain));
    const auto file = write("board.svf", "SIR 8 TDI(01);\nSDR 32 TDI(0) TDO(06E5E093);\n");
    std::ofstream(settings_) << "[SVF_Player]\nVCD=1\n";
    const auto r = cli({"--tck", "6 Mhz.", file});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string vcd = (dir_ / "board.vcd").string();
    std::ifstream in(vcd);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("$timescale 1 ps $end"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\n#83333\n1!\n"), std::string::npos) << "the first rising edge half a 6 MHz period in";
    EXPECT_NE(text.find("sDRSHIFT &"), std::string::npos);

    const auto named = cli({"--tck", "1 Khz.", "--vcd", "named.vcd", file});
    EXPECT_EQ(named.status, 0) << named.err;
    std::ifstream named_in(dir_ / "named.vcd");
    const std::string named_text((std::istreambuf_iterator<char>(named_in)), std::istreambuf_iterator<char>());
    EXPECT_NE(named_text.find("\n#500000000\n1!\n"), std::string::npos) << "half a 1 kHz period";

    if (!std::filesystem::exists("/usr/bin/vcd2fst"))
        GTEST_SKIP() << "vcd2fst is missing (Debian gtkwave): the dump was not converted";
    const std::string fst = (dir_ / "board.fst").string();
    const auto converted = testing::run_command("/usr/bin/vcd2fst", {vcd, fst}, dir_.string(), "");
    EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
    EXPECT_GT(std::filesystem::file_size(fst), 0u);
}

}  // namespace
}  // namespace tapsmith::cli

namespace tapsmith::cli {
namespace {

TEST_F(Cli, bad_input_gives_line_numbered_errors_and_never_a_crash) {
    std::string binary;
    for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<char>((i * 7919 + i / 13) & 0xFF));
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"binary", binary},
        {"nul bytes", std::string("SIR\0 8;\n\0\0\0;", 13)},
        {"no semicolon", "SDR 8 TDI (00)\nSIR 8 TDI (00)\nRUNTEST 10 TCK\n"},
        {"one long line", std::string(3'000'000, 'Z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = write("bad.svf", c.text);
        const auto r = cli({"--no-execute", file});
        EXPECT_LE(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("Commands: "), std::string::npos);
    }
}

TEST_F(Cli, a_folder_as_program_file_is_not_found) {
    const auto r = cli({dir_.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("File Not Found"), std::string::npos);
}

}  // namespace
}  // namespace tapsmith::cli

namespace tapsmith::cli {
namespace {

TEST_F(Cli, prompts_and_esc_loops_never_wait_without_a_terminal) {
    const auto file = write("ask.svf",
                            "!USER_PROMPT \"Connect the board\"\r\n"
                            "!USER_QUERY \"Is the board powered?\"\r\n"
                            "!LOOP TO_ESC\r\nENDDR IDLE;\r\n!END_LOOP\r\nFOO;\r\n");
    auto r = cli({"--no-syntax-check", "--answer", "yes", file});
    EXPECT_NE(r.out.find("Line 1 Is the board powered? = YES\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Connect the board\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("LOOP TO_ESC: no terminal"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("FOO       UNKNOWN COMMAND or KEYWORD"), std::string::npos);

    r = cli({"--no-syntax-check", file});  // no --answer: No
    EXPECT_NE(r.out.find("Is the board powered? = NO\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tapsmith::cli

namespace tapsmith::cli {
namespace {

using testing::Signalled;

// Runs tapsmith-cli over `file` with `flags` and interrupts it `delay` after its execute pass began.
Signalled run_and_interrupt(const std::string& settings, const std::vector<std::string>& flags, const std::string& file,
                            std::chrono::milliseconds delay) {
    std::vector<std::string> args = {"--settings", settings, "--verbose"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back(file);
    return testing::run_and_signal(args, SIGINT, delay);
}

TEST_F(Cli, ctrl_c_stops_the_pass_as_abort_does) {
    // a loop that would run for hours: only the interrupt ends it
    const auto file = write("long.svf", "!LOOP 2147483647\nENDDR IDLE;\n!END_LOOP\n");
    const Signalled r = run_and_interrupt(settings_, {"--no-syntax-check"}, file, std::chrono::milliseconds(0));
    ASSERT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.out.find("*** USER ABORTED ***\n\nCommands: "), std::string::npos) << r.out;
}

// One smoke test of the time an interrupt takes to end a long wait; the bound is wide, for a
// busy machine.
TEST_F(Cli, ctrl_c_ends_a_long_wait_pulse_train_or_retry_series) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> flags;
    };
    // The fuzz input whose retry series (XREPEAT 138, XRUNTEST 10.6 s, each pause a quarter
    // longer) ran for hours, here without its option byte.
    const std::string series(
        "\x02\x08\x01\x08\x00\x00\x00\x20\x01\xff\xff\xff\xff\x07\x8a\x04\x00\xa2\x00\x64"
        "\x09\x00\x00\x82\x93\x06\xe5\xe0\x93\x03\x00\x00\x00\x00\x02",
        35);
    const Case cases[] = {
        {"a minute on the clock", write("wait.svf", "RUNTEST 60000000 TCK;\nENDDR IDLE;\n"), {"--runtest", "us"}},
        {"67 minutes of TCK pulses", write("time.svf", "RUNTEST 4000 SEC;\nENDDR IDLE;\n"), {"--full-svf"}},
        {"a retry series", write("series.xsvf", series), {"--format", "xsvf", "--runtest", "us"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> flags = c.flags;
        flags.push_back("--no-syntax-check");
        const Signalled r = run_and_interrupt(settings_, flags, c.file, std::chrono::milliseconds(300));
        ASSERT_EQ(r.exit_status, 1) << r.err;
        // half a second on an idle machine
        EXPECT_LT(r.after_signal, std::chrono::seconds(5));
        EXPECT_NE(r.out.find("*** USER ABORTED ***\n\nCommands: "), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace tapsmith::cli
