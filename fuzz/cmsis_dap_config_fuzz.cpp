// Fuzz target: the CMSIS-DAP driver's configuration file (cmsis-dap.conf); what it takes is
// then used to choose among a few probes, as Port N is chosen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config_checks.hpp"
#include "dap_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    usb::UsbSelection config;
    std::string error;
    if (!cmsis_dap::parse_dap_config(text, fuzzing::config_source, config, error)) {
        fuzzing::check_refusal(error);
        return 0;
    }
    if (!error.empty()) std::abort();
    const std::vector<cmsis_dap::ProbeInfo> found = {
        {0x0d28, 0x0204, 1, 5, "1-3", "DAPLink CMSIS-DAP", "0240000034", false, true},
        {0x1fc9, 0x0143, 2, 3, "2-1.4", "MCU-LINK CMSIS-DAP", "ML7", true, true},
        {0x1234, 0x5678, 1, 2, "1-1", "keyboard", "", false, false},
    };
    for (const cmsis_dap::ProbeChoice& c : cmsis_dap::probe_choices(found, config))
        if (c.index >= found.size() || (!c.probe.bulk && !c.probe.hid)) std::abort();
    return 0;
}
