// The test build of tapsmith-usbblaster.so: the USB-Blaster driver with the engine behind its
// seam, so that tapsmith-cli --device USB-Blaster plays files without a cable.
// TAPSMITH_USBBLASTER_ENGINE names the engine's settings: the keys every engine takes
// (chain, record, unplug_after_writes; see simulated_target.hpp) and read_chunk (ftdi_engine.hpp).
#include "blaster_engine.hpp"
#include "driver_exports.hpp"
#include "usbblaster_driver.hpp"

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static usbblaster::UsbBlasterDriver driver(
        [] {
            // A faulty settings file gives a bus without cables.
            usbblaster::testing::EngineOptions options;
            const auto none = [](std::string_view, std::string_view) -> std::string {
                return "unknown key or bad value";
            };
            std::string problem;
            if (!tapsmith::testing::read_ftdi_engine_settings("TAPSMITH_USBBLASTER_ENGINE", options, none, problem))
                options.devices.clear();
            return std::make_unique<usbblaster::testing::EngineUsb>(options);
        },
        own_library_folder());
    return driver;
}
