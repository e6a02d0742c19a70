// The test build of tapsmith-cmsis-dap.so: the CMSIS-DAP driver with the stand-in probe behind
// its USB seam, so that tapsmith-cli --device CMSIS-DAP plays files without a probe.
// TAPSMITH_DAP_ENGINE names the engine's settings, `key = value` lines:
//   chain = FILE               the chain's device lines, in the simulated adapter's format
//   record = FILE              the recording of Updates, as tapsmith-sim-server writes it
//   interfaces = bulk|hid|both which CMSIS-DAP interfaces the probe has (default both)
//   packet_size = N            what DAP_Info gives (default 1024)
//   packet_count = N           what DAP_Info gives (default 4)
//   capabilities = N           what DAP_Info gives (default 3: SWD and JTAG)
//   unknown = N                a command the probe answers 0xFF (one a line)
//   fault = error|short|garbled  how DAP_JTAG_Sequence fails after fault_after of them
//   fault_after = N
//   unplug_after_writes = N    the probe is pulled after N requests
#include "cmsis_dap_driver.hpp"
#include "config_file.hpp"
#include "dap_engine.hpp"
#include "driver_exports.hpp"

namespace tapsmith::cmsis_dap::testing {

namespace {

// The engine's settings; a faulty file gives a bus without probes.
EngineOptions read_options() {
    EngineOptions options;
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        const auto n = driver_kit::parse_number(value);
        if (key == "interfaces" && (value == "bulk" || value == "hid" || value == "both")) {
            for (ProbeInfo& p : options.probes) {
                p.bulk = value != "hid";
                p.hid = value != "bulk";
            }
        } else if (key == "packet_size" && n && *n >= 1 && *n <= 65535) {
            options.probe.packet_size = static_cast<std::uint16_t>(*n);
        } else if (key == "packet_count" && n && *n >= 1 && *n <= 255) {
            options.probe.packet_count = static_cast<std::uint8_t>(*n);
        } else if (key == "capabilities" && n && *n <= 255) {
            options.probe.capabilities = static_cast<std::uint8_t>(*n);
        } else if (key == "unknown" && n && *n <= 255) {
            options.probe.unknown_commands.push_back(static_cast<std::uint8_t>(*n));
        } else if (key == "fault" && (value == "error" || value == "short" || value == "garbled")) {
            options.probe.fault = std::string(value);
        } else if (key == "fault_after" && n) {
            options.probe.fault_after_sequences = *n;
        } else {
            return "unknown key or bad value";
        }
        return {};
    };
    std::string problem;
    if (!tapsmith::testing::read_engine_settings("TAPSMITH_DAP_ENGINE", options, take, problem)) options.probes.clear();
    return options;
}

}  // namespace

}  // namespace tapsmith::cmsis_dap::testing

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static cmsis_dap::CmsisDapDriver driver(
        [] { return std::make_unique<cmsis_dap::testing::EngineUsb>(cmsis_dap::testing::read_options()); },
        own_library_folder());
    return driver;
}
