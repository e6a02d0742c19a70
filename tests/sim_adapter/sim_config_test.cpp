// The simulated adapter's configuration: the chain description, its faults, and where the file
// is looked for.
#include <gtest/gtest.h>

#include <filesystem>

#include "jtag_io/driver_library.h"
#include "platform/dynamic_library.hpp"
#include "platform/library_files.hpp"
#include "sim_config.hpp"
#include "sim_session.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::sim {
namespace {

TEST(SimConfig, reads_devices_in_order_and_the_switches) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(
        parse_config("# a chain of three\n"
                     "device = memory idcode=0x1A5E5A01\n"
                     "\n"
                     "  device = plain ir=4 idcode=none  \r\n"
                     "device=plain ir=32 idcode=3\n"
                     "trace = calls.txt\n"
                     "fail_link_after = 0x10\n"
                     "flip_tdo_scans = 2\n",
                     "chain.conf", "/configs", config, error))
        << error;
    ASSERT_EQ(config.devices.size(), 3u);
    EXPECT_EQ(config.devices[0].kind, DeviceKind::Memory);
    EXPECT_EQ(config.devices[0].ir_length, 8);
    EXPECT_EQ(config.devices[0].idcode, 0x1A5E5A01u);
    EXPECT_EQ(config.devices[1].ir_length, 4);
    EXPECT_EQ(config.devices[1].idcode, std::nullopt);
    EXPECT_EQ(config.devices[2].ir_length, 32);
    EXPECT_EQ(config.trace_file, "/configs/calls.txt");
    EXPECT_EQ(config.fail_link_after, 16u);
    EXPECT_EQ(config.flip_tdo_scans, 2u);
}

TEST(SimConfig, names_the_line_of_the_first_fault) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"colour = blue\n", "c.conf line 1: unknown key \"colour\""},
        {"# fine\n\njust words\n", "c.conf line 3: expected key = value"},
        {"device = gadget\n", "c.conf line 1: a device is \"plain\" or \"memory\""},
        {"device =\n", "c.conf line 1: a device is \"plain\" or \"memory\""},
        {"device = plain\n", "c.conf line 1: a plain device needs ir=N"},
        {"device = plain ir=1\n", "c.conf line 1: ir must be 2 to 32"},
        {"device = plain ir=33\n", "c.conf line 1: ir must be 2 to 32"},
        {"device = plain ir=five\n", "c.conf line 1: ir must be 2 to 32"},
        {"device = memory ir=4\n", "c.conf line 1: a memory device has an 8-bit instruction register"},
        {"device = plain ir=4 idcode=0x1234\n",
         "c.conf line 1: idcode must be a 32-bit number with bit 0 set, or none"},
        {"device = plain ir=4 idcode=0x100000001\n",
         "c.conf line 1: idcode must be a 32-bit number with bit 0 set, or none"},
        {"device = plain ir=4 speed=9\n", "c.conf line 1: unknown device field \"speed=9\""},
        {"trace =\n", "c.conf line 1: trace needs a file name"},
        {"fail_link_after = -1\n", "c.conf line 1: fail_link_after must be a number from 0 to 4294967295"},
        {"flip_tdo_scans = 4294967296\n", "c.conf line 1: flip_tdo_scans must be a number from 0 to 4294967295"},
        {"tdo_stuck = 2\n", "c.conf line 1: tdo_stuck must be 0 or 1"},
        {"broken_chain = 2\n", "c.conf: broken_chain names device 2 of a chain of 2"},
        {"device = plain ir=4\nunstable_idcode = 1\n", "c.conf: unstable_idcode names device 1 of a chain of 1"},
        {"unstable_idcode = 17\n", "c.conf line 1: unstable_idcode must be a device number from 0 to 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimConfig config;
        std::string error;
        EXPECT_FALSE(parse_config(c.text, "c.conf", "", config, error));
        EXPECT_EQ(error, c.error);
    }
    std::string seventeen;
    for (int i = 0; i < 17; ++i) seventeen += "device = plain ir=2\n";
    SimConfig config;
    std::string error;
    EXPECT_FALSE(parse_config(seventeen, "c.conf", "", config, error));
    EXPECT_EQ(error, "c.conf line 17: more than 16 devices");
}

TEST(SimConfig, a_faulty_file_refuses_the_session_and_names_file_and_line) {
    const testing::SimEnvironment env("device = plain ir=5\nflip_tdo_scans = many\n");
    Session session;
    session.init(0, 1, "");
    EXPECT_EQ(session.jtag_io_error(), 1u);
    EXPECT_EQ(std::string(session.jtag_error_message()),
              "sim-adapter: " + env.config_file() + " line 2: flip_tdo_scans must be a number from 0 to 4294967295");
    std::uint8_t captured[8] = {};
    session.scan_io(1, 64, nullptr, captured, 1);
    EXPECT_EQ(captured[0], 0);
}

TEST(SimConfig, a_named_file_that_cannot_be_read_refuses_the_session) {
    const testing::ScratchFolder folder;
    const testing::ScopedEnv env("TAPSMITH_SIM", folder.file("absent.conf"));
    Session session;
    session.init(0, 1, "");
    EXPECT_EQ(session.jtag_io_error(), 1u);
    EXPECT_EQ(std::string(session.jtag_error_message()),
              "sim-adapter: cannot read the configuration file " + folder.file("absent.conf"));
}

// The library reads sim-adapter.conf from its own folder when TAPSMITH_SIM is empty, from the
// user's configuration folder before that, and uses the default chain when there is none.
TEST(SimConfig, the_library_reads_the_file_beside_it_or_in_the_users_folder_unless_tapsmith_sim_names_one) {
    const testing::ScratchFolder folder;
    const std::string library = folder.file(TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"));
    std::filesystem::copy_file(TAPSMITH_SIM_CVXLINK, library);
    const testing::ScopedEnv env("TAPSMITH_SIM", "");
    const testing::ScopedEnv xdg("XDG_CONFIG_HOME", folder.file("xdg"));

    const auto idcodes = [&] {
        platform::DynamicLibrary handle(library);
        EXPECT_TRUE(handle.is_loaded()) << handle.load_error();
        const auto init = reinterpret_cast<TapsmithInitJtagControllerFn>(handle.symbol("init_jtag_controller"));
        const auto scan = reinterpret_cast<TapsmithScanIoFn>(handle.symbol("scan_io"));
        const auto move = reinterpret_cast<TapsmithStateMoveFn>(handle.symbol("state_move"));
        std::uint8_t captured[4] = {};
        init(0, 1);
        move(0);
        scan(1, 32, nullptr, captured, 1);
        handle.release();
        return std::uint32_t{captured[0]} | std::uint32_t{captured[1]} << 8 | std::uint32_t{captured[2]} << 16 |
               std::uint32_t{captured[3]} << 24;
    };
    EXPECT_EQ(idcodes(), 0x0C0FFEE1u);
    folder.write("sim-adapter.conf", "device = plain ir=3 idcode=0x12345671\n");
    EXPECT_EQ(idcodes(), 0x12345671u);
    std::filesystem::create_directories(folder.path() / "xdg" / "tapsmith");
    folder.write("xdg/tapsmith/sim-adapter.conf", "device = plain ir=3 idcode=0x0BADCAF1\n");
    EXPECT_EQ(idcodes(), 0x0BADCAF1u);
    const std::string named = folder.write("named.conf", "device = plain ir=3 idcode=0x7654321F\n");
    const testing::ScopedEnv named_env("TAPSMITH_SIM", named);
    EXPECT_EQ(idcodes(), 0x7654321Fu);
}

}  // namespace
}  // namespace tapsmith::sim
