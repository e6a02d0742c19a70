// The test build of tapsmith-ftdi.so: the FTDI driver with the MPSSE engine behind its seam, so
// that tapsmith-cli --device FTDI plays files without a USB device. TAPSMITH_FTDI_ENGINE names
// the engine's settings, `key = value` lines:
//   chain = FILE               the chain's device lines, in the simulated adapter's format
//   record = FILE              the recording of Updates, as tapsmith-sim-server writes it
//   read_chunk = N             the most bytes one read hands back (default 3)
//   unplug_after_writes = N    the cable is pulled after N writes
//   trst_pin = MASK            the GPIO pin wired to nTRST (default 0x0010, the Tigard's)
#include "driver_exports.hpp"
#include "ftdi_driver.hpp"
#include "mpsse_engine.hpp"

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static ftdi::FtdiDriver driver(
        [] {
            // A faulty settings file gives a bus without devices.
            ftdi::testing::EngineOptions options;
            std::string problem;
            if (!ftdi::testing::read_mpsse_engine_settings("TAPSMITH_FTDI_ENGINE", options, problem))
                options.devices.clear();
            return std::make_unique<ftdi::testing::EngineUsb>(options);
        },
        own_library_folder());
    return driver;
}
