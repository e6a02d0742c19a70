// tapsmith-cli --device FTDI: the real tapsmith-ftdi.so up to "no device found", and the test
// build over the MPSSE engine playing every program as the simulated adapter does (the same
// report, status and recording, reads handed back three bytes at a time), and a cable pulled
// mid-run ending with exit status 3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/engine_cli.hpp"
#include "support/sim_server_play.hpp"

namespace tapsmith::testing {
namespace {

const UsbDriverBuild engine_driver{"FTDI", TAPSMITH_FTDI_ENGINE_DRIVER, "tapsmith-ftdi.so", "TAPSMITH_FTDI_ENGINE",
                                   "TAPSMITH_FTDI"};

EngineRun play_on_engine(const Program& program, const std::string& engine_lines = "") {
    return tapsmith::testing::play_on_engine(engine_driver, program, engine_lines);
}

class FtdiSameAsSimulatedAdapter : public ::testing::TestWithParam<Program> {};

TEST_P(FtdiSameAsSimulatedAdapter, over_the_mpsse_engine) {
    const Program& program = GetParam();
    const EngineRun ftdi = play_on_engine(program);
    const Played reference = play("rbb", Via::SimRemote, program.svf, program.flags, program.chain);
    ASSERT_EQ(reference.server_status, 0) << reference.client.err;
    ASSERT_FALSE(reference.recording.empty());
    EXPECT_EQ(ftdi.client.status, reference.client.status) << ftdi.client.err;
    EXPECT_EQ(ftdi.client.out, reference.client.out);
    EXPECT_EQ(ftdi.recording, reference.recording);
}

INSTANTIATE_TEST_SUITE_P(Programs, FtdiSameAsSimulatedAdapter, ::testing::ValuesIn(programs()),
                         [](const auto& info) { return info.param.name; });

// The two writes of the set-up go through (the chip's check and the TCK divisor); the cable is
// pulled while the first statements are held, and the write that carries them fails.
TEST(FtdiCli, a_cable_pulled_mid_run_ends_with_status_3_and_the_usb_error) {
    const Program demo{"demo", demo_svf(), {"--runtest", "tck"}, "", ""};
    const EngineRun r = play_on_engine(demo, "unplug_after_writes = 2\n");
    EXPECT_EQ(r.client.status, 3) << r.client.err;
    EXPECT_NE(r.client.err.find("ftdi: Tigard 0403:6010 #0 (bus 1 address 4): USB error while writing: usb bulk write "
                                "failed"),
              std::string::npos)
        << r.client.err;
    const std::string lost = "Connection to TARGET has been lost";
    const auto first = r.client.err.find(lost);
    ASSERT_NE(first, std::string::npos) << r.client.err;
    EXPECT_EQ(r.client.err.find(lost, first + 1), std::string::npos) << "told twice: " << r.client.err;
}

TEST(FtdiCli, the_real_library_without_a_device_says_so_and_ends_with_status_3) {
    ScratchFolder folder;
    const std::string cli = install_cli(folder, {"FTDI", TAPSMITH_FTDI_DRIVER, "tapsmith-ftdi.so", "", ""});
    const std::string program = folder.write("program.svf", "STATE RESET;\nSTATE IDLE;\n");
    const CommandResult r = run_command(cli, {"--settings", "/dev/null", "--device", "FTDI", "--port", "2", program},
                                        folder.path().string(), "",
                                        {"TAPSMITH_FTDI=" + folder.write("ftdi.conf", "vid_pid = 0403:6010\n")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("ftdi: no device 0403:6010 #2 found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Connection to TARGET has been lost"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tapsmith::testing
