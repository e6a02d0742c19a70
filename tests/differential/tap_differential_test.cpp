// --tap K against OpenOCD's svf -tap: a file written for one device of a three-device chain,
// played by both players against tapsmith-sim-server, must make the same Updates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "differential/recording.hpp"
#include "support/background_process.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

const std::string fixtures = std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/tap/";

// The chain of tap/chain.conf as OpenOCD declares it, the TAP nearest TDO first.
std::string openocd_chain(const std::string& port) {
    return "adapter driver remote_bitbang; remote_bitbang host 127.0.0.1; remote_bitbang port " + port +
           "; transport select jtag; reset_config trst_only"
           "; jtag newtap d0 tap -irlen 5 -expected-id 0x0c0ffee1"
           "; jtag newtap d1 tap -irlen 8 -expected-id 0x1a5e5a01"
           "; jtag newtap d2 tap -irlen 10 -expected-id 0x0150803f"
           "; init; pathmove RESET";
}

// The recording of one client against a fresh server on the three-device chain.
std::vector<std::string> record_on_chain(const ScratchFolder& folder, const std::string& name,
                                         const std::function<CommandResult(const std::string&)>& client,
                                         CommandResult& result) {
    const std::string file = folder.file(name + ".rec");
    BackgroundProcess server(TAPSMITH_SIM_SERVER, {"--rbb", "0", "--clients", "1", "--chain", fixtures + "chain.conf",
                                                   "--record", file, "--timeout", "60"});
    const auto line = server.read_line(10000);
    if (!line || line->rfind("rbb ", 0) != 0) return {};
    result = client(line->substr(4));
    EXPECT_EQ(server.wait(), 0) << name;
    return read_lines(file);
}

TEST(TapDifferential, each_device_of_a_three_device_chain_gets_the_same_updates_as_openocd_svf_tap) {
    const std::string openocd = "/usr/bin/openocd";
    if (::access(openocd.c_str(), X_OK) != 0) GTEST_SKIP() << "openocd is not installed";
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("--tap " + std::to_string(k));
        ScratchFolder folder;
        const std::string svf = fixtures + "tap" + std::to_string(k) + ".svf";
        const auto run_openocd = [&](const std::string& commands) {
            return run_command("/usr/bin/timeout", {"120", openocd, "-c", commands}, folder.path().string());
        };
        CommandResult setup_run, theirs_run, ours_run;
        const auto setup = record_on_chain(
            folder, "setup", [&](const std::string& port) { return run_openocd(openocd_chain(port) + "; shutdown"); },
            setup_run);
        const auto theirs = record_on_chain(
            folder, "openocd",
            [&](const std::string& port) {
                return run_openocd(openocd_chain(port) + "; svf -tap d" + std::to_string(k) + ".tap " + svf +
                                   "; shutdown");
            },
            theirs_run);
        ASSERT_EQ(theirs_run.status, 0) << theirs_run.err;
        ASSERT_EQ(theirs_run.err.find("svf file programmed failed"), std::string::npos) << theirs_run.err;
        ASSERT_GT(theirs.size(), setup.size());
        ASSERT_TRUE(std::equal(setup.begin(), setup.end(), theirs.begin()));
        const std::vector<std::string> theirs_body(theirs.begin() + static_cast<std::ptrdiff_t>(setup.size()),
                                                   theirs.end());
        const auto ours = record_on_chain(
            folder, "tapsmith",
            [&](const std::string& port) {
                return run_tapsmith_against(folder, port, {"--chain", "5,8,10", "--tap", std::to_string(k)}, svf);
            },
            ours_run);
        ASSERT_EQ(ours_run.status, 0) << ours_run.out << ours_run.err;
        // Preflight (on with --tap) reads the chain first and leaves it in Test-Logic-Reset;
        // the file's Updates follow.
        ASSERT_GT(ours.size(), theirs_body.size());
        const std::vector<std::string> ours_body(ours.end() - static_cast<std::ptrdiff_t>(theirs_body.size()),
                                                 ours.end());
        EXPECT_EQ(ours_body, theirs_body);
        EXPECT_EQ(ours[ours.size() - theirs_body.size() - 1], "RESET");
        EXPECT_EQ(ours_body[0].rfind("IR 23 ", 0), 0u) << "every IR scan covers the whole chain";
    }
}

TEST(TapDifferential, a_file_with_its_own_header_is_refused_before_anything_is_played) {
    ScratchFolder folder;
    const std::string svf = folder.write("own.svf",
                                         "HIR 0;\nSIR 8 TDI (01);\n// HDR 3 in a comment\nHDR 1 TDI (0);\n"
                                         "SDR 32 TDI (0);\n");
    const std::string config = folder.write("sim.conf", "trace = trace.txt\n");
    const CommandResult run =
        run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli",
                    {"--settings", "/dev/null", "--device", "corvex", "--chain", "5,8,10", "--tap", "1", svf},
                    folder.path().string(), "", {"TAPSMITH_SIM=" + config});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("sets its own HDR 1 (line 4) while chain device 1 is chosen"), std::string::npos) << run.err;
    EXPECT_TRUE(read_lines(folder.file("trace.txt")).empty()) << "the adapter was never reached";
}

}  // namespace
}  // namespace tapsmith::testing
