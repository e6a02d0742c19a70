// The differential test: every SVF file of tests/differential/svf (and the demo) is played by
// OpenOCD and by tapsmith-cli against tapsmith-sim-server; after each player's own set-up the two
// recordings of Updates, idle stays and resets must be equal, but for the differences written
// down in the file's .known patch (README.md in this folder).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "differential/recording.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> svf_files() {
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry :
         fs::directory_iterator(std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/svf", ignored))
        if (entry.path().extension() == ".svf") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    files.push_back(std::string(TAPSMITH_SOURCE_DIR) + "/examples/demo.svf");
    return files;
}

// The corpus files that OpenOCD plays to their end (corpus.txt, one name a line, '#' comments).
std::vector<std::string> corpus_files() {
    std::vector<std::string> files;
    for (const std::string& line : read_lines(std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/corpus.txt"))
        if (!line.empty() && line[0] != '#') files.push_back(std::string(TAPSMITH_CORPUS_DIR) + "/svf/" + line);
    return files;
}

// RUNTEST statements that wait by time ("SEC" among their words).
std::size_t timed_runtests(const std::string& svf) {
    std::ifstream in(svf, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    std::size_t count = 0;
    for (std::size_t at = text.find("RUNTEST"); at != std::string::npos; at = text.find("RUNTEST", at + 7)) {
        const std::size_t end = text.find(';', at);
        const std::string statement = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (statement.find("SEC") != std::string::npos) ++count;
    }
    return count;
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// OpenOCD's chain set-up for the default simulated chain, the TAP nearest TDO first; it ends in
// Test-Logic-Reset, where our player starts on a fresh chain.
std::string openocd_setup(const std::string& port) {
    return "adapter driver remote_bitbang; remote_bitbang host 127.0.0.1; remote_bitbang port " + port +
           "; transport select jtag; reset_config trst_only"
           "; jtag newtap plain tap -irlen 5 -expected-id 0x0c0ffee1"
           "; jtag newtap memory tap -irlen 8 -expected-id 0x1a5e5a01"
           "; init; pathmove RESET";
}

// A .known patch: hunks "@ LINE COUNT" (OpenOCD's body lines, from 1), each followed by the
// COUNT lines "- text" it replaces and the lines "+ text" that take their place; '#' lines are
// comments. Applied to OpenOCD's body it must give ours exactly.
bool apply_known_differences(const std::string& patch_file, std::vector<std::string>& lines, std::string& problem) {
    std::ifstream in(patch_file);
    if (!in) return true;
    std::vector<std::string> result;
    std::size_t next = 0;  // the first of OpenOCD's lines not yet taken
    std::string text;
    std::size_t hunk_end = 0;
    bool in_hunk = false;
    const auto close_hunk = [&] {
        if (in_hunk && next != hunk_end) {
            problem = patch_file + ": a hunk lists fewer '-' lines than its count";
            return false;
        }
        return true;
    };
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '@') {
            if (!close_hunk()) return false;
            std::istringstream fields(text.substr(1));
            std::size_t at = 0, count = 0;
            if (!(fields >> at >> count) || at == 0 || at - 1 < next || at - 1 + count > lines.size()) {
                problem = patch_file + ": bad hunk \"" + text + "\"";
                return false;
            }
            result.insert(result.end(), lines.begin() + static_cast<std::ptrdiff_t>(next),
                          lines.begin() + static_cast<std::ptrdiff_t>(at - 1));
            next = at - 1;
            hunk_end = at - 1 + count;
            in_hunk = true;
        } else if (in_hunk && text.rfind("- ", 0) == 0) {
            if (next >= hunk_end || lines[next] != text.substr(2)) {
                problem = patch_file + ": OpenOCD's line " + std::to_string(next + 1) + " is \"" +
                          (next < lines.size() ? lines[next] : std::string("(none)")) + "\", not \"" + text.substr(2) +
                          "\"";
                return false;
            }
            ++next;
        } else if (in_hunk && text.rfind("+ ", 0) == 0) {
            result.push_back(text.substr(2));
        } else {
            problem = patch_file + ": a line that is no hunk, '-', '+' or comment: \"" + text + "\"";
            return false;
        }
    }
    if (!close_hunk()) return false;
    result.insert(result.end(), lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
    lines = std::move(result);
    return true;
}

std::string shortened(const std::string& line) { return line.size() > 80 ? line.substr(0, 77) + "..." : line; }

// The first line where two recordings part, or empty when they are equal.
std::string first_difference(const std::vector<std::string>& openocd, const std::vector<std::string>& ours) {
    const std::size_t n = std::min(openocd.size(), ours.size());
    for (std::size_t i = 0; i < n; ++i)
        if (openocd[i] != ours[i])
            return "line " + std::to_string(i + 1) + ": OpenOCD (known differences applied) \"" +
                   shortened(openocd[i]) + "\", tapsmith \"" + shortened(ours[i]) + "\"";
    if (openocd.size() != ours.size())
        return "OpenOCD recorded " + std::to_string(openocd.size()) + " lines, tapsmith " + std::to_string(ours.size());
    return {};
}

// One file through both players; the bodies of the two recordings after each one's set-up.
struct Bodies {
    std::vector<std::string> openocd, tapsmith;
};

// `full_svf`: the corpus's way: Full SVF, and TDO checks that fail on a chain that is not the
// file's target are reported and passed over (OpenOCD's -ignore_error, one try for us).
void play_both(const std::string& openocd, const std::string& svf, bool full_svf, Bodies& bodies) {
    ScratchFolder folder;

    // OpenOCD's set-up alone, then the set-up and the file: the first recording is the head of
    // the second.
    const auto run_openocd = [&](const std::string& commands) {
        return run_command("/usr/bin/timeout", {"120", openocd, "-c", commands}, folder.path().string());
    };
    // OpenOCD 0.12 writes to its remote_bitbang socket without blocking and gives up when the
    // socket's buffer is full ("errno==11"). The server reads its socket on a thread of its own
    // so that this does not happen; should it happen all the same, the run says nothing about
    // either player and is made again, saying so.
    const auto record_openocd = [&](const std::string& name,
                                    const std::function<std::string(const std::string&)>& commands) {
        Recorded r;
        for (int attempt = 1; attempt <= 5; ++attempt) {
            r = record(folder, name, [&](const std::string& port) { return run_openocd(commands(port)); });
            if (r.client.status == 0 || r.client.err.find("errno==11") == std::string::npos) break;
            std::fprintf(stderr,
                         "OpenOCD's fault, not the players': its remote_bitbang driver gave up on a full socket "
                         "(errno==11) in run %d of \"%s\"%s\n",
                         attempt, name.c_str(), attempt < 5 ? "; playing it again" : "");
        }
        return r;
    };
    const Recorded setup =
        record_openocd("setup", [&](const std::string& port) { return openocd_setup(port) + "; shutdown"; });
    ASSERT_EQ(setup.client.status, 0) << setup.client.err;
    ASSERT_EQ(setup.server_status, 0) << setup.server_errors;
    const Recorded by_openocd = record_openocd("openocd", [&](const std::string& port) {
        return openocd_setup(port) + "; svf " + svf + (full_svf ? " -ignore_error -quiet" : "") + "; shutdown";
    });
    ASSERT_EQ(by_openocd.client.status, 0) << by_openocd.client.err;
    ASSERT_EQ(by_openocd.client.err.find("svf file programmed failed"), std::string::npos) << by_openocd.client.err;
    ASSERT_EQ(by_openocd.server_status, 0) << by_openocd.server_errors;
    ASSERT_GE(by_openocd.lines.size(), setup.lines.size());
    ASSERT_TRUE(std::equal(setup.lines.begin(), setup.lines.end(), by_openocd.lines.begin()))
        << "OpenOCD's set-up was not the same in both runs";
    bodies.openocd.assign(by_openocd.lines.begin() + static_cast<std::ptrdiff_t>(setup.lines.size()),
                          by_openocd.lines.end());

    std::vector<std::string> arguments;
    if (full_svf) arguments = {"--full-svf", "--on-error", "retry", "--retries", "1", "--quiet"};
    const Recorded by_tapsmith = record(folder, "tapsmith", [&](const std::string& port) {
        return run_tapsmith_against(folder, port, arguments, svf);
    });
    ASSERT_LE(by_tapsmith.client.status, full_svf ? 1 : 0) << by_tapsmith.client.out << by_tapsmith.client.err;
    ASSERT_EQ(by_tapsmith.server_status, 0) << by_tapsmith.server_errors;
    bodies.tapsmith = by_tapsmith.lines;
}

class Differential : public ::testing::TestWithParam<std::string> {};

TEST_P(Differential, openocd_and_tapsmith_make_the_same_updates) {
    const std::string openocd = find_on_path("openocd");
    if (openocd.empty())
        GTEST_SKIP() << "openocd is not installed, so the differential test cannot run (make test installs it)";
    const std::string svf = GetParam();
    Bodies bodies;
    ASSERT_NO_FATAL_FAILURE(play_both(openocd, svf, false, bodies));
    ASSERT_FALSE(bodies.tapsmith.empty());

    std::string problem;
    const std::string known = svf.substr(0, svf.size() - 4) + ".known";
    ASSERT_TRUE(apply_known_differences(known, bodies.openocd, problem)) << problem;
    EXPECT_EQ(first_difference(bodies.openocd, bodies.tapsmith), "");
}

// Vendor files in Full SVF. Besides a file's .known hunks one kind of difference is allowed, and
// only as often as the file waits by time: OpenOCD clocks a RUNTEST's run count and then sleeps,
// while we clock the time at the TCK in force as well, so a stay in Run-Test/Idle of ours may be
// longer than OpenOCD's ("IDLE n" with a larger n), or be one where OpenOCD clocked none (an
// "IDLE n" line of ours where OpenOCD has no IDLE line).
class DifferentialCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(DifferentialCorpus, openocd_and_tapsmith_make_the_same_updates_in_full_svf) {
    const std::string openocd = find_on_path("openocd");
    if (openocd.empty())
        GTEST_SKIP() << "openocd is not installed, so the differential test cannot run (make test installs it)";
    const std::string svf = GetParam();
    Bodies bodies;
    ASSERT_NO_FATAL_FAILURE(play_both(openocd, svf, true, bodies));

    std::string problem;
    const std::string known =
        std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/corpus/" + fs::path(svf).stem().string() + ".known";
    ASSERT_TRUE(apply_known_differences(known, bodies.openocd, problem)) << problem;
    const auto& theirs = bodies.openocd;
    const auto& ours = bodies.tapsmith;
    const auto is_idle = [](const std::string& line) { return line.rfind("IDLE ", 0) == 0; };
    std::size_t i = 0, j = 0, longer_waits = 0;
    while (i < theirs.size() || j < ours.size()) {
        if (i < theirs.size() && j < ours.size() && theirs[i] == ours[j]) {
            ++i, ++j;
        } else if (j < ours.size() && is_idle(ours[j]) && i < theirs.size() && is_idle(theirs[i]) &&
                   std::stoull(ours[j].substr(5)) > std::stoull(theirs[i].substr(5))) {
            ++i, ++j, ++longer_waits;
        } else if (j < ours.size() && is_idle(ours[j]) && (i == theirs.size() || !is_idle(theirs[i]))) {
            ++j, ++longer_waits;
        } else {
            FAIL() << "OpenOCD's line " << i + 1 << " \"" << (i < theirs.size() ? shortened(theirs[i]) : "(none)")
                   << "\", tapsmith's line " << j + 1 << " \"" << (j < ours.size() ? shortened(ours[j]) : "(none)")
                   << "\"";
        }
    }
    EXPECT_LE(longer_waits, timed_runtests(svf));
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(SvfFiles, Differential, ::testing::ValuesIn(svf_files()), test_name);
INSTANTIATE_TEST_SUITE_P(CorpusFiles, DifferentialCorpus, ::testing::ValuesIn(corpus_files()), test_name);

}  // namespace
}  // namespace tapsmith::testing
