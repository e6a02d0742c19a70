// tapsmith-cli with XSVF files: the format chosen by flag or by the settings file, the corpus
// file read and played against a chain with its device, and the exit codes.
#include <gtest/gtest.h>

#include <string>

#include "run_command.hpp"
#include "sim_environment.hpp"

namespace tapsmith::testing {
namespace {

const std::string cli = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli";
const std::string corpus_xsvf = std::string(TAPSMITH_CORPUS_DIR) + "/svf/mrjimenez__JTAG__idcode.xsvf";

// The number of times `text` stands in `out`.
int count_of(const std::string& out, const std::string& text) {
    int n = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

TEST(XsvfCli, the_corpus_file_reads_clean_and_plays_against_a_chain_with_its_device) {
    // the CoolRunner-II XC2C64A the file was written for: 8-bit instruction register, IDCODE
    // 06E5E093 (the file masks the revision and package bits)
    SimEnvironment sim("device = plain ir=8 idcode=0x06E5E093\n");
    const auto r = run_command(cli, {"--settings", "/dev/null", "--format", "xsvf", corpus_xsvf}, sim.folder().path().string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("SYNTAX CHECK\n\nCommands: 26\nBytes:    94\nErrors:   0\n", 0), 0u) << r.out;
    EXPECT_EQ(count_of(r.out, "Errors:   0\n"), 2) << r.out;
    // the IDCODE read three times, then the bypass check
    std::string trace;
    for (const auto& line : sim.trace_lines()) trace += line + "\n";
    EXPECT_EQ(count_of(trace, "capture=06E5E093"), 3) << trace;
}

TEST(XsvfCli, a_chain_without_the_device_fails_with_status_1) {
    SimEnvironment sim;  // the default chain: its first device answers 0C0FFEE1
    const auto r = run_command(cli, {"--settings", "/dev/null", "--format", "xsvf", corpus_xsvf}, sim.folder().path().string());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("XSDRTDO   Mismatch on expected SCAN value"), std::string::npos) << r.out;
}

TEST(XsvfCli, the_format_comes_from_the_settings_file_unless_a_flag_names_it) {
    SimEnvironment sim("device = plain ir=8 idcode=0x06E5E093\n");
    const std::string settings = sim.folder().write("tapsmith.INI", "[SVF_Player]\nFile Format=1\n");
    const auto by_settings = run_command(cli, {"--settings", settings, "--no-execute", corpus_xsvf});
    EXPECT_EQ(by_settings.status, 0) << by_settings.out;
    EXPECT_NE(by_settings.out.find("Bytes:    94"), std::string::npos) << by_settings.out;
    // read as SVF text, the binary file is full of errors
    const auto by_flag = run_command(cli, {"--settings", settings, "--no-execute", "--format", "svf", corpus_xsvf});
    EXPECT_EQ(by_flag.status, 1) << by_flag.out;
    EXPECT_EQ(run_command(cli, {"--format", "bit", corpus_xsvf}).status, 2);
}

}  // namespace
}  // namespace tapsmith::testing
