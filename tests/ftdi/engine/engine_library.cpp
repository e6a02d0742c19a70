// The test build of tapsmith-ftdi.so: the FTDI driver with the MPSSE engine behind its seam, so
// that tapsmith-cli --device FTDI plays files without a USB device. TAPSMITH_FTDI_ENGINE names
// the engine's settings, `key = value` lines:
//   chain = FILE               the chain's device lines, in the simulated adapter's format
//   record = FILE              the recording of Updates, as tapsmith-sim-server writes it
//   read_chunk = N             the most bytes one read hands back (default 3)
//   unplug_after_writes = N    the cable is pulled after N writes
//   trst_pin = MASK            the GPIO pin wired to nTRST (default 0x0010, the Tigard's)
#include "config_file.hpp"
#include "driver_exports.hpp"
#include "ftdi_driver.hpp"
#include "mpsse_engine.hpp"

namespace tapsmith::ftdi::testing {

namespace {

// The engine's settings; a faulty file gives a device list without devices.
EngineOptions read_options() {
    EngineOptions options;
    const auto trst_pin = [&](std::string_view key, std::string_view value) -> std::string {
        const auto n = driver_kit::parse_number(value);
        if (key != "trst_pin" || !n || *n > 0xffff) return "unknown key or bad value";
        options.trst_pin = static_cast<std::uint16_t>(*n);
        return {};
    };
    std::string problem;
    if (!read_engine_settings("TAPSMITH_FTDI_ENGINE", options, trst_pin, problem)) options.devices.clear();
    return options;
}

}  // namespace

}  // namespace tapsmith::ftdi::testing

tapsmith::driver_kit::Driver& tapsmith::driver_kit::library_driver() {
    static ftdi::FtdiDriver driver(
        [] {
            return std::make_unique<ftdi::testing::EngineUsb>(ftdi::testing::read_options());
        },
        own_library_folder());
    return driver;
}
