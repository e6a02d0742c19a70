// tapsmith-cli and the SVF File Format: a name ending in .xsvf or .svf chooses it unless
// --format does; an XSVF file read as SVF text is one error line that shows none of its bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_command.hpp"
#include "sim_environment.hpp"

namespace tapsmith::testing {
namespace {

const std::string cli = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli";
const std::string corpus_xsvf = std::string(TAPSMITH_CORPUS_DIR) + "/svf/mrjimenez__JTAG__idcode.xsvf";
const std::string binary_line_text = "the file looks binary, not SVF text (for an XSVF file choose File Format XSVF)";

// The lines of `out` that begin with `prefix`.
std::vector<std::string> lines_starting(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        const auto end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// True when `text` holds a byte of 128 or above, or a control byte other than LF.
bool has_raw_bytes(const std::string& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || (b < 0x20 && b != '\n') || b == 0x7F) return true;
    }
    return false;
}

TEST(FileFormatCli, the_name_chooses_the_format_unless_format_is_given) {
    // An empty file reads clean in both formats; the statistics tell which player read it.
    ScratchFolder folder;
    const std::string svf_by_settings = folder.write("svf.INI", "[SVF_Player]\nFile Format=0\n");
    const std::string xsvf_by_settings = folder.write("xsvf.INI", "[SVF_Player]\nFile Format=1\n");
    enum Played { svf, xsvf };
    struct Case {
        const char* name;
        Played by_name_over_svf_settings;   // no --format, the settings file says SVF
        Played by_name_over_xsvf_settings;  // no --format, the settings file says XSVF
    };
    const Case cases[] = {
        {"a.xsvf", xsvf, xsvf}, {"A.XSVF", xsvf, xsvf},   {"a.Xsvf", xsvf, xsvf},
        {"a.svf", svf, svf},    {"a.xsvf.svf", svf, svf}, {"a.svf.xsvf", xsvf, xsvf},
        {"a", svf, xsvf},       {"a.txt", svf, xsvf},     {"xsvf", svf, xsvf},
    };
    const auto played = [](const CommandResult& r) {
        const bool bytes = r.out.find("\nBytes:    0\n") != std::string::npos;
        const bool lines = r.out.find("\nLines:    1\n") != std::string::npos;
        EXPECT_NE(bytes, lines) << r.out << r.err;
        return bytes ? xsvf : svf;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.write(c.name, "");
        for (const std::string& settings : {svf_by_settings, xsvf_by_settings}) {
            SCOPED_TRACE(settings);
            const auto by_name = run_command(cli, {"--settings", settings, "--no-execute", file});
            EXPECT_EQ(by_name.status, 0) << by_name.out << by_name.err;
            EXPECT_EQ(played(by_name),
                      settings == svf_by_settings ? c.by_name_over_svf_settings : c.by_name_over_xsvf_settings);
            // --format wins over the name, before or after it
            EXPECT_EQ(played(run_command(cli, {"--settings", settings, "--no-execute", "--format", "svf", file})), svf);
            EXPECT_EQ(played(run_command(cli, {"--settings", settings, "--no-execute", file, "--format=xsvf"})), xsvf);
        }
    }
}

TEST(FileFormatCli, an_xsvf_file_without_format_is_played_as_xsvf) {
    // the CoolRunner-II XC2C64A the corpus file was written for
    SimEnvironment sim("device = plain ir=8 idcode=0x06E5E093\n");
    const std::string file = sim.folder().file("idcode.XSVF");
    std::filesystem::copy_file(corpus_xsvf, file);
    const auto r = run_command(cli, {"--settings", "/dev/null", file}, sim.folder().path().string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("SYNTAX CHECK\n\nCommands: 26\nBytes:    94\nErrors:   0\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("RUNNING\n\nCommands: 26\nBytes:    94\nErrors:   0\n"), std::string::npos) << r.out;

    // an XSVF file has no lines for --record-scan, whether --format or its name says so
    const auto refused = run_command(cli, {"--settings", "/dev/null", "--record-scan", "3", file});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--record-scan names lines of SVF text files"), std::string::npos) << refused.err;
}

TEST(FileFormatCli, an_xsvf_file_read_as_svf_is_one_error_line_a_pass_and_no_raw_byte) {
    SimEnvironment sim;  // the default chain
    const std::string converted = sim.folder().file("scans.xsvf");
    const auto conversion = run_command(
        "/usr/bin/python3", {std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/svf_to_xsvf.py",
                             std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/svf/scans.svf", converted});
    ASSERT_EQ(conversion.status, 0) << conversion.err;
    for (const std::string& file : {corpus_xsvf, converted}) {
        SCOPED_TRACE(file);
        const auto r =
            run_command(cli, {"--settings", "/dev/null", "--format", "svf", file}, sim.folder().path().string());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // the syntax check and the execute pass each end at the first token, on line 1
        EXPECT_EQ(lines_starting(r.out, "Line "),
                  std::vector<std::string>(2, "Line   1            " + binary_line_text))
            << r.out;
        EXPECT_EQ(lines_starting(r.out, "Errors:   "), std::vector<std::string>(2, "Errors:   1"));
        EXPECT_EQ(lines_starting(r.out, "Commands: "), std::vector<std::string>(2, "Commands: 0"));
        EXPECT_FALSE(has_raw_bytes(r.out)) << r.out;
        EXPECT_FALSE(has_raw_bytes(r.err)) << r.err;
    }
}

TEST(FileFormatCli, a_nul_in_a_good_svf_file_ends_the_pass_at_its_line) {
    ScratchFolder folder;
    const char text[] = "SIR 8 TDI (01);\nSDR 8 TDI (5A) T\0O (00);\nSIR 8 TDI (02);\nFOO;\n";
    const std::string file = folder.write("board.svf", std::string(text, sizeof text - 1));
    const auto r = run_command(cli, {"--settings", "/dev/null", "--no-execute", file});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(lines_starting(r.out, "Line "), std::vector<std::string>{"Line   2  SDR       " + binary_line_text})
        << r.out;
    EXPECT_NE(r.out.find("\nCommands: 2\nLines:    2\nErrors:   1\n"), std::string::npos) << r.out;
    EXPECT_FALSE(has_raw_bytes(r.out)) << r.out;
}

}  // namespace
}  // namespace tapsmith::testing
