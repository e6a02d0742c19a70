// tapsmith-cli --device USB-Blaster: the real tapsmith-usbblaster.so up to "no device found",
// and over a stand-in libftdi1 whose cables are the USB-Blaster engine; the test build over the
// engine playing every program as the simulated adapter does (the same report, status and
// recording, reads handed back three bytes at a time), and a cable pulled mid-run ending with
// exit status 3 and one lost-link message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/engine_cli.hpp"
#include "support/sim_server_play.hpp"

namespace tapsmith::testing {
namespace {

const UsbDriverBuild engine_driver{"USB-Blaster", TAPSMITH_USBBLASTER_ENGINE_DRIVER, "tapsmith-usbblaster.so",
                                   "TAPSMITH_USBBLASTER_ENGINE", "TAPSMITH_USBBLASTER"};

// The real library, with the stand-in libftdi1 found before the system's.
const UsbDriverBuild real_over_stand_in{"USB-Blaster",
                                        TAPSMITH_USBBLASTER_DRIVER,
                                        "tapsmith-usbblaster.so",
                                        "TAPSMITH_USBBLASTER_ENGINE",
                                        "TAPSMITH_USBBLASTER",
                                        {"LD_LIBRARY_PATH=" TAPSMITH_STAND_IN_LIBFTDI_DIR}};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class UsbBlasterSameAsSimulatedAdapter : public ::testing::TestWithParam<Program> {};

// The reference is the simulated adapter over XVC: like the cable, XVC has no TRST line, and
// both make TRST five TMS ones.
TEST_P(UsbBlasterSameAsSimulatedAdapter, over_the_usb_blaster_engine) {
    const Program& program = GetParam();
    const EngineRun blaster = play_on_engine(engine_driver, program);
    const Played reference = play("xvc", Via::SimRemote, program.svf, program.flags, program.chain);
    ASSERT_EQ(reference.server_status, 0) << reference.client.err;
    ASSERT_FALSE(reference.recording.empty());
    EXPECT_EQ(blaster.client.status, reference.client.status) << blaster.client.err;
    EXPECT_EQ(blaster.client.out, reference.client.out);
    EXPECT_EQ(blaster.recording, reference.recording);
}

INSTANTIATE_TEST_SUITE_P(Programs, UsbBlasterSameAsSimulatedAdapter, ::testing::ValuesIn(programs()),
                         [](const auto& info) { return info.param.name; });

TEST(UsbBlasterCli, a_cable_pulled_mid_run_ends_with_status_3_and_one_lost_link_message) {
    const Program demo{"demo", demo_svf(), {"--runtest", "tck"}, "", ""};
    const EngineRun r = play_on_engine(engine_driver, demo, "unplug_after_writes = 12\n");
    EXPECT_EQ(r.client.status, 3) << r.client.err;
    // Work is held until a capture reads it back: the pulled cable is found at that read.
    EXPECT_EQ(occurrences(r.client.err,
                          "usb-blaster: USB-Blaster 09fb:6001 #0: USB error while reading: usb bulk read failed"),
              1u)
        << r.client.err;
    EXPECT_EQ(occurrences(r.client.err, "Connection to TARGET has been lost"), 1u) << r.client.err;
}

TEST(UsbBlasterCli, the_real_library_without_a_cable_says_so_and_ends_with_status_3) {
    ScratchFolder folder;
    const std::string cli =
        install_cli(folder, {"USB-Blaster", TAPSMITH_USBBLASTER_DRIVER, "tapsmith-usbblaster.so", "", ""});
    const std::string program = folder.write("program.svf", "STATE RESET;\nSTATE IDLE;\n");
    const CommandResult r =
        run_command(cli, {"--settings", "/dev/null", "--device", "usb-blaster", "--port", "2", program},
                    folder.path().string(), "", {"TAPSMITH_USBBLASTER=" + folder.write("usbblaster.conf", "")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("usb-blaster: no device 09fb:6001 #2 found"), std::string::npos) << r.err;
    EXPECT_EQ(occurrences(r.err, "Connection to TARGET has been lost"), 1u) << r.err;
}

// The library as built, through libftdi's calls: the demo and a long scan as the simulated
// adapter plays them, the cable chosen by Port among three in bus and address order or by its
// port path, and a pulled cable.
TEST(UsbBlasterCli, the_real_library_over_a_stand_in_libftdi_plays_as_the_simulated_adapter) {
    const std::string source = TAPSMITH_SOURCE_DIR;
    const Program programs[] = {
        {"demo", demo_svf(), {"--runtest", "tck"}, "", ""},
        {"long_scans", source + "/tests/differential/svf/long_scans.svf", {"--runtest", "tck"}, "", ""},
    };
    // Three cables, all but the one to be taken held by another driver.
    const auto three_cables = [](const char* a, const char* b, const char* c) {
        return std::string("cable = 09fb:6001 2 3 2-1 A ") + a + "\ncable = 09fb:6001 1 9 1-4.2 B " + b +
               "\ncable = 09fb:6002 1 5 1-3 C " + c + "\n";
    };
    const struct {
        const char* name;
        std::string engine_lines;
        std::string config_lines;
        std::vector<std::string> flags;
    } ways[] = {
        {"one cable", "", "", {}},
        {"Port 2 of three", three_cables("", "busy", "busy"), "", {"--port", "2"}},
        {"by its port path", three_cables("busy", "", "busy"), "usb_path = 1-4.2\n", {}},
    };
    for (const Program& program : programs) {
        const Played reference = play("xvc", Via::SimRemote, program.svf, program.flags, program.chain);
        ASSERT_EQ(reference.server_status, 0) << reference.client.err;
        for (const auto& way : ways) {
            SCOPED_TRACE(program.name + ", " + way.name);
            Program p = program;
            p.flags.insert(p.flags.end(), way.flags.begin(), way.flags.end());
            const EngineRun r = play_on_engine(real_over_stand_in, p, way.engine_lines, way.config_lines);
            EXPECT_EQ(r.client.status, reference.client.status) << r.client.err;
            EXPECT_EQ(r.client.out, reference.client.out);
            EXPECT_EQ(r.recording, reference.recording);
        }
    }
    // No cable at Port 3 of three; the cable pulled.
    const Program demo = programs[0];
    EngineRun r = play_on_engine(real_over_stand_in, {"demo", demo.svf, {"--runtest", "tck", "--port", "3"}, "", ""},
                                 three_cables("", "", ""));
    EXPECT_EQ(r.client.status, 3);
    EXPECT_NE(r.client.err.find("usb-blaster: no device 09fb:6001 #3 found (3 matching connected"), std::string::npos)
        << r.client.err;
    r = play_on_engine(real_over_stand_in, demo, "unplug_after_writes = 5\n");
    EXPECT_EQ(r.client.status, 3);
    EXPECT_EQ(occurrences(r.client.err, "USB-Blaster 09fb:6001 #0: USB error while reading: usb bulk read failed"), 1u)
        << r.client.err;
    EXPECT_EQ(occurrences(r.client.err, "Connection to TARGET has been lost"), 1u) << r.client.err;
}

}  // namespace
}  // namespace tapsmith::testing
