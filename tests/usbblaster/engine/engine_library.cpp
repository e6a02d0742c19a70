// The test build of tapsmith-usbblaster.so: the USB-Blaster driver with the engine behind its
// seam, so that tapsmith-cli --device USB-Blaster plays files without a cable.
// TAPSMITH_USBBLASTER_ENGINE names the engine's settings: the keys every engine takes
// (chain, record, read_chunk, unplug_after_writes; see simulated_target.hpp).
#include "blaster_engine.hpp"
#include "config_file.hpp"
#include "driver_exports.hpp"
#include "usbblaster_driver.hpp"

namespace tapsmith::usbblaster::testing {

namespace {

// The engine's settings; a faulty file gives a bus without cables.
EngineOptions read_options() {
    EngineOptions options;
    const auto none = [](std::string_view, std::string_view) -> std::string { return "unknown key or bad value"; };
    std::string problem;
    if (!ftdi::testing::read_engine_settings("TAPSMITH_USBBLASTER_ENGINE", options, none, problem))
        options.devices.clear();
    return options;
}

}  // namespace

}  // namespace tapsmith::usbblaster::testing

tapsmith::driver_kit::Driver& tapsmith::driver_kit::library_driver() {
    static usbblaster::UsbBlasterDriver driver(
        [] { return std::make_unique<usbblaster::testing::EngineUsb>(usbblaster::testing::read_options()); },
        own_library_folder());
    return driver;
}
