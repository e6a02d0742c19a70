// The USB layer as the three USB drivers use it: each reads usb_path as the CLI does, and each
// ends a connection that cannot be made with the same messages, over its engine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter_table.hpp"
#include "blaster_engine.hpp"
#include "cmsis_dap_driver.hpp"
#include "dap_config.hpp"
#include "dap_engine.hpp"
#include "ftdi_driver.hpp"
#include "mpsse_engine.hpp"
#include "support/sim_environment.hpp"
#include "support/usb_paths.hpp"
#include "usbblaster_driver.hpp"

namespace tapsmith::usb {
namespace {

using tapsmith::testing::ScopedEnv;
using tapsmith::testing::ScratchFolder;

// How the engine behind a driver is set for a case.
struct Setting {
    bool busy = false;
    bool no_device = false;
};

using MakeDriver = std::function<std::unique_ptr<driver_kit::Driver>(const Setting&)>;
using ParseLine = std::function<bool(const std::string& text, std::string& error)>;

// `Driver` over a fresh `Engine` for each connection, of `Options` as a case sets them;
// `devices` is the list of the engine's bus.
template <class Driver, class Engine, class Options, class Member>
MakeDriver over_engine(Member devices) {
    return [devices](const Setting& s) -> std::unique_ptr<driver_kit::Driver> {
        Options options;
        options.busy = s.busy;
        if (s.no_device) (options.*devices).clear();
        return std::make_unique<Driver>([options] { return std::make_unique<Engine>(options); }, "");
    };
}

// A configuration text read by a driver's `parse` into a fresh configuration, from a file "f".
template <class Config>
ParseLine reading(bool (*parse)(std::string_view, const std::string&, Config&, std::string&)) {
    return [parse](const std::string& text, std::string& error) {
        Config config;
        return parse(text, "f", config, error);
    };
}

// A USB driver over its engine, and what its messages say of the devices it looks for.
struct UsbDriver {
    const char* name;
    const char* config_variable;  // names the driver's configuration file
    ParseLine parse;
    MakeDriver make;
    std::string no_device;  // "ftdi: no device 0403:6010, ..."
    std::string more;       // what the no-device message adds: the clones counted
    std::string claimed;    // "ftdi: cannot claim Tigard 0403:6010 #0 (bus 1 address 4)"
};

const std::vector<UsbDriver>& drivers() {
    namespace dap = cmsis_dap;
    static const std::vector<UsbDriver> all = {
        {"FTDI", "TAPSMITH_FTDI", reading(ftdi::parse_ftdi_config),
         over_engine<ftdi::FtdiDriver, ftdi::testing::EngineUsb, ftdi::testing::EngineOptions>(
             &ftdi::testing::EngineOptions::devices),
         "ftdi: no device 0403:6010, 0403:6011, 0403:6014, 15ba:002a, 15ba:002b", "",
         "ftdi: cannot claim Tigard 0403:6010 #0 (bus 1 address 4)"},
        {"USB-Blaster", "TAPSMITH_USBBLASTER", reading(usbblaster::parse_usbblaster_config),
         over_engine<usbblaster::UsbBlasterDriver, usbblaster::testing::EngineUsb, usbblaster::testing::EngineOptions>(
             &usbblaster::testing::EngineOptions::devices),
         "usb-blaster: no device 09fb:6001", ", 09fb:6002 and 09fb:6003 included",
         "usb-blaster: cannot claim USB-Blaster 09fb:6001 #0"},
        {"CMSIS-DAP", "TAPSMITH_CMSIS_DAP", reading(dap::parse_dap_config),
         over_engine<dap::CmsisDapDriver, dap::testing::EngineUsb, dap::testing::EngineOptions>(
             &dap::testing::EngineOptions::probes),
         "cmsis-dap: no CMSIS-DAP probe", "",
         "cmsis-dap: cannot claim LPC-Link2 CMSIS-DAP c251:f001 #0 (v2, USB 1-4.2)"},
    };
    return all;
}

TEST(UsbDrivers, read_usb_path_as_the_cli_does) {
    for (const UsbDriver& d : drivers()) {
        for (const auto& c : testing::usb_path_cases()) {
            // A configuration line's value has the spaces around it trimmed.
            if (!c.text.empty() && (c.text.front() == ' ' || c.text.back() == ' ')) continue;
            SCOPED_TRACE(std::string(d.name) + " \"" + c.text + "\"");
            std::string error;
            EXPECT_EQ(d.parse("usb_path = " + c.text + "\n", error), c.accepted) << error;
            if (!c.accepted) {
                EXPECT_EQ(error,
                          "f line 1: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2");
            }
        }
    }
}

TEST(UsbDrivers, end_a_connection_that_cannot_be_made_with_one_set_of_messages) {
    ScratchFolder folder;
    const std::string narrowing = folder.write("narrowing.conf", "serial = NONE\n");
    const std::string empty = folder.write("empty.conf", "");
    const std::string claim_tail =
        ": another driver or program holds it, or this user may not open it (the udev rule 70-tapsmith.rules gives "
        "the logged-in user access): ";
    for (const UsbDriver& d : drivers()) {
        const struct {
            const char* name;
            Setting setting;
            std::uint8_t port;
            std::string config;
            const char* usb_path;  // the adapter this process was told to use
            std::string message;   // the whole message, or its start followed by "..."
        } cases[] = {
            {"no device at the port", {}, 1, empty, "", d.no_device + " #1 found (1 matching connected" + d.more + ")"},
            {"no device at all",
             {false, true},
             0,
             empty,
             "",
             d.no_device + " #0 found (0 matching connected" + d.more + ")"},
            {"the file narrowed the choice",
             {},
             0,
             narrowing,
             "",
             d.no_device + " #0 found (0 matching connected" + d.more + ", as " + narrowing + " describes)"},
            {"the process was told the port",
             {},
             0,
             empty,
             "9-9",
             d.no_device + " #0 found (0 matching connected" + d.more + ", at USB port 9-9)"},
            {"held by another driver", {true, false}, 0, empty, "", d.claimed + claim_tail + "..."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.name) + ": " + c.name);
            const ScopedEnv config(d.config_variable, c.config);
            const ScopedEnv serial("TAPSMITH_ADAPTER_SERIAL", "");
            const ScopedEnv path("TAPSMITH_ADAPTER_USB_PATH", c.usb_path);
            const std::unique_ptr<driver_kit::Driver> driver = d.make(c.setting);
            driver->init_jtag_controller(c.port, 1);
            EXPECT_EQ(driver->jtag_io_error(), 1u);
            const std::string message = driver->jtag_error_message();
            const std::string& want = c.message;
            if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0) {
                EXPECT_EQ(message.substr(0, want.size() - 3), want.substr(0, want.size() - 3));
                EXPECT_GT(message.size(), want.size() - 3) << "the reason is missing";
            } else {
                EXPECT_EQ(message, want);
            }
        }
    }
}

}  // namespace
}  // namespace tapsmith::usb
