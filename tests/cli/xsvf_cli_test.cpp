// tapsmith-cli with XSVF files: the format chosen by flag or by the settings file, the corpus
// file read and played against a chain with its device, and the exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const auto r =
        run_command(cli, {"--settings", "/dev/null", "--format", "xsvf", corpus_xsvf}, sim.folder().path().string());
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
    const auto r =
        run_command(cli, {"--settings", "/dev/null", "--format", "xsvf", corpus_xsvf}, sim.folder().path().string());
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

// A file written for the XC2C64A alone, aimed with --tap at the middle device of three: every
// scan gets the header and trailer that put the other two in BYPASS. Played on the whole chain
// its 8-bit instruction scans reach the wrong registers.
TEST(XsvfCli, tap_aims_a_file_for_one_device_at_that_device_of_a_chain) {
    const std::string chain =
        "device = plain ir=4 idcode=0x1A5E5A01\ndevice = plain ir=8 idcode=0x06E5E093\n"
        "device = plain ir=6 idcode=0x0362D093\n";
    // the IDCODE read in two pieces, XSDRTDOB and XSDRTDOE: the header goes before the first,
    // the trailer after the last
    const std::string pieces(
        "\x12\x00"              // XSTATE Test-Logic-Reset
        "\x02\x08\x01"          // XSIR 8: IDCODE
        "\x08\x00\x00\x00\x10"  // XSDRSIZE 16
        "\x0F\x00\x00\xE0\x93"  // XSDRTDOB: bits 0-15
        "\x11\x00\x00\x06\xE5"  // XSDRTDOE: bits 16-31
        "\x00",                 // XCOMPLETE
        22);
    SimEnvironment sim(chain);
    const std::string block = sim.folder().write("pieces.xsvf", pieces);
    struct Case {
        std::string file;
        std::vector<std::string> flags;
        int status;
    };
    const Case cases[] = {
        {corpus_xsvf, {"--chain", "4,8,6", "--tap", "1"}, 0},
        {corpus_xsvf, {"--tap", "1"}, 0},  // the chain detected first
        {corpus_xsvf, {}, 1},
        {block, {"--chain", "4,8,6", "--tap", "1"}, 0},
        {block, {}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--settings", "/dev/null", "--format", "xsvf"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back(c.file);
        SCOPED_TRACE(args.back() + " " + (c.flags.empty() ? std::string("whole chain") : c.flags.back()));
        const auto r = run_command(cli, args, sim.folder().path().string());
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.status == 0) {
            EXPECT_EQ(count_of(r.out, "Errors:   0\n"), 2) << r.out;
        }
    }
}

}  // namespace
}  // namespace tapsmith::testing
