// The test build of tapsmith-ftdi.so: the FTDI driver with the MPSSE engine behind its seam, so
// that tapsmith-cli --device FTDI plays files without a USB device. TAPSMITH_FTDI_ENGINE names
// the engine's settings, `key = value` lines:
//   chain = FILE               the chain's device lines, in the simulated adapter's format
//   record = FILE              the recording of Updates, as tapsmith-sim-server writes it
//   read_chunk = N             the most bytes one read hands back (default 3)
//   unplug_after_writes = N    the cable is pulled after N writes
//   trst_pin = MASK            the GPIO pin wired to nTRST (default 0x0010, the Tigard's)
#include <cstdlib>

#include "config_file.hpp"
#include "driver_exports.hpp"
#include "ftdi_driver.hpp"
#include "mpsse_engine.hpp"
#include "sim_config.hpp"

namespace tapsmith::ftdi::testing {

namespace {

// The engine's settings; a faulty file gives a device list without devices and the reason.
EngineOptions read_options(std::string& problem) {
    EngineOptions options;
    const char* named = std::getenv("TAPSMITH_FTDI_ENGINE");
    std::string text;
    if (named == nullptr || *named == '\0' || !driver_kit::read_config_file(named, text, problem)) return options;
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        const auto n = driver_kit::parse_number(value);
        if (key == "chain") {
            std::string chain_text;
            sim::SimConfig chain;
            const std::string path(value);
            if (!driver_kit::read_config_file(path, chain_text, problem) ||
                !sim::parse_config(chain_text, path, driver_kit::folder_of(path), chain, problem))
                return problem;
            options.chain = chain.devices;
        } else if (key == "record") {
            options.record_file = std::string(value);
        } else if (key == "read_chunk" && n && *n > 0) {
            options.read_chunk = *n;
        } else if (key == "unplug_after_writes" && n) {
            options.unplug_after_writes = *n;
        } else if (key == "trst_pin" && n && *n <= 0xffff) {
            options.trst_pin = static_cast<std::uint16_t>(*n);
        } else {
            return "unknown key or bad value";
        }
        return {};
    };
    driver_kit::parse_config_lines(text, named, take, problem);
    return options;
}

}  // namespace

}  // namespace tapsmith::ftdi::testing

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static ftdi::FtdiDriver driver(
        [] {
            std::string problem;
            ftdi::testing::EngineOptions options = ftdi::testing::read_options(problem);
            if (!problem.empty()) options.devices.clear();
            return std::make_unique<ftdi::testing::EngineUsb>(options);
        },
        own_library_folder());
    return driver;
}
