// tapsmith-cli --device CMSIS-DAP: every program played as the simulated adapter plays it (the
// same report, status and recording) over TCP against tapsmith-sim-server's CMSIS-DAP port with
// the real library, and over the stand-in probe's v2 bulk and v1 HID interfaces with the test
// build; a pulled probe ends with status 3 and the lost-link message once; the real library
// without a probe says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/engine_cli.hpp"
#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"
#include "support/sim_server_play.hpp"

namespace tapsmith::testing {
namespace {

const UsbDriverBuild dap_engine{"CMSIS-DAP", TAPSMITH_CMSIS_DAP_ENGINE_DRIVER, "tapsmith-cmsis-dap.so",
                                "TAPSMITH_DAP_ENGINE", "TAPSMITH_CMSIS_DAP"};

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class CmsisDapSameAsSimulatedAdapter : public ::testing::TestWithParam<Program> {};

TEST_P(CmsisDapSameAsSimulatedAdapter, over_tcp_bulk_and_hid) {
    const Program& program = GetParam();
    const Played reference = play("rbb", Via::SimRemote, program.svf, program.flags, program.chain);
    ASSERT_EQ(reference.server_status, 0) << reference.client.err;
    ASSERT_FALSE(reference.recording.empty());
    {
        SCOPED_TRACE("tcp, 1024-byte packets, 4 in flight");
        const Played p = play("dap", Via::NetworkDriver, program.svf, program.flags, program.chain);
        EXPECT_EQ(p.server_status, 0);
        EXPECT_EQ(p.client.status, reference.client.status) << p.client.err;
        EXPECT_EQ(p.client.out, reference.client.out);
        EXPECT_EQ(p.recording, reference.recording);
    }
    // The smallest packets over TCP, the usual bulk probe, a full-speed HID probe.
    const struct {
        const char* name;
        std::vector<std::string> server_flags;
        const char* engine_lines;
    } ways[] = {{"tcp, 64-byte packets, 1 in flight", {"--dap-packet-size", "64", "--dap-packet-count", "1"}, nullptr},
                {"bulk, 512-byte packets, 8 in flight", {}, "interfaces = both\npacket_size = 512\npacket_count = 8\n"},
                {"hid, 64-byte reports, 2 in flight", {}, "interfaces = hid\npacket_size = 64\npacket_count = 2\n"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.engine_lines == nullptr) {
            const Played p =
                play("dap", Via::NetworkDriver, program.svf, program.flags, program.chain, way.server_flags);
            EXPECT_EQ(p.server_status, 0);
            EXPECT_EQ(p.client.status, reference.client.status) << p.client.err;
            EXPECT_EQ(p.client.out, reference.client.out);
            EXPECT_EQ(p.recording, reference.recording);
        } else {
            const EngineRun r = play_on_engine(dap_engine, program, way.engine_lines);
            EXPECT_EQ(r.client.status, reference.client.status) << r.client.err;
            EXPECT_EQ(r.client.out, reference.client.out);
            EXPECT_EQ(r.recording, reference.recording);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CmsisDapSameAsSimulatedAdapter, ::testing::ValuesIn(programs()),
                         [](const auto& info) { return info.param.name; });

TEST(CmsisDapCli, a_probe_pulled_mid_run_ends_with_status_3_and_its_message_once) {
    const Program demo{"demo", demo_svf(), {"--runtest", "tck"}, "", ""};
    for (const char* interfaces : {"both", "hid"}) {
        SCOPED_TRACE(interfaces);
        const EngineRun r = play_on_engine(dap_engine, demo,
                                           "interfaces = " + std::string(interfaces) + "\nunplug_after_writes = 12\n");
        EXPECT_EQ(r.client.status, 3) << r.client.err;
        const std::string what = std::string(interfaces) == "hid" ? "(v1 HID, USB 1-4.2): HID error while writing"
                                                                  : "(v2, USB 1-4.2): USB error while writing";
        EXPECT_EQ(occurrences(r.client.err, "cmsis-dap: LPC-Link2 CMSIS-DAP c251:f001 #0 " + what), 1u) << r.client.err;
        EXPECT_EQ(occurrences(r.client.err, "Connection to TARGET has been lost"), 1u) << r.client.err;
    }
}

TEST(CmsisDapCli, a_probe_without_jtag_is_refused_with_status_3) {
    const Program demo{"demo", demo_svf(), {"--runtest", "tck"}, "", ""};
    const EngineRun r = play_on_engine(dap_engine, demo, "capabilities = 1\n");
    EXPECT_EQ(r.client.status, 3);
    EXPECT_NE(r.client.err.find("the probe has no JTAG (SWD only)"), std::string::npos) << r.client.err;
    EXPECT_TRUE(r.recording.empty());
}

TEST(CmsisDapCli, the_real_library_without_a_probe_says_so_and_ends_with_status_3) {
    ScratchFolder folder;
    const std::string cli =
        install_cli(folder, {"CMSIS-DAP", TAPSMITH_CMSIS_DAP_DRIVER, "tapsmith-cmsis-dap.so", "", ""});
    const std::string program = folder.write("program.svf", "STATE RESET;\nSTATE IDLE;\n");
    const std::string config = folder.write("cmsis-dap.conf", "vid_pid = 1209:dead\n");
    const CommandResult r =
        run_command(cli, {"--settings", "/dev/null", "--device", "CMSIS-DAP", "--port", "2", program},
                    folder.path().string(), "", {"TAPSMITH_CMSIS_DAP=" + config});
    EXPECT_EQ(r.status, 3);
    // A machine without a USB bus cannot even search it.
    const bool none = r.err.find("cmsis-dap: no CMSIS-DAP probe #2 found (0 matching connected, as " + config +
                                 " describes)") != std::string::npos;
    const bool no_bus =
        r.err.find("cmsis-dap: cannot search the USB bus: USB error while starting") != std::string::npos;
    EXPECT_TRUE(none || no_bus) << r.err;
    EXPECT_EQ(occurrences(r.err, "Connection to TARGET has been lost"), 1u) << r.err;
}

}  // namespace
}  // namespace tapsmith::testing
