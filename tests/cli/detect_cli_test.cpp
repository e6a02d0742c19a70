// tapsmith-cli --detect: the table on standard output and the exit status of each outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CliDetect : public ::testing::Test {
protected:
    Outcome detect(const std::string& sim_config, const std::string& extra = {},
                   const std::string& executable = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli") {
        const std::string conf = folder.write("sim.conf", sim_config);
        const testing::ScopedEnv env("TAPSMITH_SIM", conf);
        const std::string settings = folder.write("settings.ini", "");
        const std::string out = folder.file("out.txt");
        const std::string err = folder.file("err.txt");
        const std::string command = "'" + executable + "' --settings '" + settings + "' --device corvex --detect " +
                                    extra + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(out), read(err)};
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    testing::ScratchFolder folder;
};

TEST_F(CliDetect, a_chain_read_prints_one_line_per_device_from_tdo_and_exits_0) {
    const Outcome r = detect(
        "device = plain ir=10 idcode=0x0150803F\ndevice = plain ir=5 idcode=none\n"
        "device = plain ir=8 idcode=0x012B9043\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    std::string head, d0, d1, d2, summary;
    std::getline(lines, head);
    std::getline(lines, d0);
    std::getline(lines, d1);
    std::getline(lines, d2);
    std::getline(lines, summary);
    EXPECT_EQ(d0.rfind("0    0x0150803F  Atmel", 0), 0u) << r.out;
    EXPECT_NE(d0.find("ATF1508AS"), std::string::npos) << "the shipped devices.conf names it: " << r.out;
    EXPECT_EQ(d1.rfind("1    none", 0), 0u) << r.out;
    EXPECT_EQ(d2.rfind("2    0x012B9043  Lattice", 0), 0u) << r.out;
    EXPECT_NE(d2.find("MachXO2"), std::string::npos) << r.out;
    EXPECT_EQ(summary, "3 devices, instruction registers 23 bits");
}

TEST_F(CliDetect, exit_status_of_each_outcome) {
    EXPECT_EQ(detect("tdo_stuck = 1\n").status, 1);
    EXPECT_EQ(detect("tdo_stuck = 0\n").status, 1);
    EXPECT_EQ(detect("broken_chain = 1\n").status, 1);
    const Outcome unstable = detect("unstable_idcode = 0\n");
    EXPECT_EQ(unstable.status, 1);
    EXPECT_NE(unstable.out.find("Chain fault: the IDCODE of device 0 differs"), std::string::npos) << unstable.out;
    EXPECT_EQ(detect("", "program.svf").status, 2);
    EXPECT_EQ(detect("device = gizmo\n").status, 3);
}

TEST_F(CliDetect, a_driver_that_is_not_found_exits_3) {
    const std::string lonely = folder.file("tapsmith-cli");
    std::filesystem::copy_file(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", lonely);
    EXPECT_EQ(detect("", {}, lonely).status, 3);
}

}  // namespace
}  // namespace tapsmith::cli

namespace tapsmith::cli {
namespace {

TEST(CliChainFlags, a_chain_or_device_that_cannot_be_is_a_usage_error) {
    testing::ScratchFolder folder;
    const std::string svf = folder.write("p.svf", "STATE RESET;\n");
    const std::string cli = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli --settings /dev/null ";
    for (const std::string flags :
         {"--chain 5,1,4", "--chain 5,,4", "--chain 5,8,4 --tap 3", "--tap -1", "--chain 4097"}) {
        const int raw = std::system((cli + flags + " '" + svf + "' >/dev/null 2>&1").c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << flags;
    }
}

}  // namespace
}  // namespace tapsmith::cli

namespace tapsmith::cli {
namespace {

TEST(CliPreflight, a_wrong_part_stops_the_run_before_any_statement_is_played) {
    testing::ScratchFolder folder;
    const std::string svf = folder.write("p.svf",
                                         "SIR 10 TDI (001);\nSDR 32 TDI (FFFFFFFF) TDO (0150803F);\n"
                                         "SIR 10 TDI (2BF);\n");
    const auto run = [&](const std::string& chain, const std::string& flags) {
        const std::string conf = folder.write("sim.conf", chain + "trace = trace.txt\n");
        std::filesystem::remove(folder.file("trace.txt"));
        const testing::ScopedEnv env("TAPSMITH_SIM", conf);
        const std::string command = std::string(TAPSMITH_BIN_DIR) +
                                    "/tapsmith-cli --settings /dev/null --device corvex "
                                    "--quiet " +
                                    flags + " '" + svf + "' >'" + folder.file("out.txt") + "' 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    const std::string wrong = "device = plain ir=10 idcode=0x0151803F\n";
    EXPECT_EQ(run(wrong, "--preflight"), 1);
    std::ifstream trace(folder.file("trace.txt"));
    std::string line, last;
    while (std::getline(trace, line))
        if (line.rfind("scan_out", 0) == 0) last = line;
    EXPECT_EQ(last, "") << "the file's SIR 10 2BF went out";
    EXPECT_EQ(run(wrong, "--no-preflight"), 1) << "the file's own check fails";
    EXPECT_EQ(run("device = plain ir=10 idcode=0x0150803F\n", "--preflight"), 0);
    EXPECT_EQ(run(wrong, "--chain 10 --no-preflight"), 1);
    EXPECT_EQ(run("device = plain ir=10 idcode=0x0150803F\n", "--chain 10,4"), 1) << "preflight is on with --chain";
}

}  // namespace
}  // namespace tapsmith::cli

namespace tapsmith::cli {
namespace {

TEST(CliChainDevice, a_mismatch_names_the_chain_device_in_the_report_and_the_explanation) {
    testing::ScratchFolder folder;
    // the memory device's word 0 reads 0, not what is expected; bit 0 is masked off, so this
    // is no IDCODE check for preflight
    const std::string svf = folder.write("p.svf", "SIR 8 TDI (04);\nSDR 32 TDI (0) TDO (FFFFFFFF) MASK (FFFFFFFE);\n");
    const std::string conf = folder.write("sim.conf", "");
    const testing::ScopedEnv env("TAPSMITH_SIM", conf);
    const std::string command = std::string(TAPSMITH_BIN_DIR) +
                                "/tapsmith-cli --settings /dev/null --device corvex "
                                "--retries 1 --explain --chain 5,8 --tap 1 '" +
                                svf + "' >'" + folder.file("out.txt") + "' 2>'" + folder.file("err.txt") + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    std::ifstream out(folder.file("out.txt")), err(folder.file("err.txt"));
    std::ostringstream report, explained;
    report << out.rdbuf();
    explained << err.rdbuf();
    EXPECT_NE(report.str().find("Note: the differing bits belong to chain device 1"), std::string::npos)
        << report.str();
    EXPECT_NE(explained.str().find("differ: 31 of 31 under the mask (chain device 1)"), std::string::npos)
        << explained.str();
}

}  // namespace
}  // namespace tapsmith::cli

namespace tapsmith::cli {
namespace {

// A file for the whole chain of three: the instruction scan puts devices 0 and 2 in BYPASS and
// device 1 in IDCODE (01); the data scan expects device 1's IDCODE four bits off. With the chain
// known (given, or read by preflight) the report and --explain name device 1; unknown, neither.
TEST(CliChainDevice, a_chain_played_as_a_whole_names_the_device_whose_bits_differ) {
    testing::ScratchFolder folder;
    const std::string svf = folder.write("p.svf",
                                         "SIR 18 TDI (3F01F);\n"
                                         "SDR 34 TDI (0) TDO (0DCBC138) MASK (1FFFFFFFE);\n");
    folder.write("sim.conf",
                 "device = plain ir=4 idcode=0x1A5E5A01\ndevice = plain ir=8 idcode=0x06E5E093\n"
                 "device = plain ir=6 idcode=0x0362D093\n");
    const testing::ScopedEnv env("TAPSMITH_SIM", folder.file("sim.conf"));
    struct Case {
        const char* flags;
        bool named;
    };
    for (const Case& c : {Case{"--chain 4,8,6", true}, Case{"--chain 4,8,6 --no-preflight", true},
                          Case{"--preflight", true}, Case{"", false}}) {
        SCOPED_TRACE(c.flags);
        const std::string command = std::string(TAPSMITH_BIN_DIR) +
                                    "/tapsmith-cli --settings /dev/null --device corvex "
                                    "--retries 1 --explain " +
                                    c.flags + " '" + svf + "' >'" + folder.file("out.txt") + "' 2>'" +
                                    folder.file("err.txt") + "'";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        std::ifstream out(folder.file("out.txt")), err(folder.file("err.txt"));
        std::ostringstream report, explained;
        report << out.rdbuf();
        explained << err.rdbuf();
        EXPECT_EQ(report.str().find("Note: the differing bits belong to chain device 1\n") != std::string::npos,
                  c.named)
            << report.str();
        EXPECT_EQ(explained.str().find("bits 1-4 differ: 4 of 32 under the mask (chain device 1)") != std::string::npos,
                  c.named)
            << explained.str();
        EXPECT_EQ(report.str().find("Note:"), report.str().rfind("Note:")) << "one note: " << report.str();
    }
}

}  // namespace
}  // namespace tapsmith::cli
