// Fuzz target: the FTDI driver's configuration file (ftdi.conf); what it takes is then used to
// choose among a few devices, as Port N is chosen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_table.hpp"
#include "config_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ftdi::FtdiConfig config;
    std::string error;
    if (!ftdi::parse_ftdi_config(text, fuzzing::config_source, config, error)) {
        fuzzing::check_refusal(error);
        return 0;
    }
    if (!error.empty()) std::abort();
    if (config.interface && (*config.interface < 0 || *config.interface > 3)) std::abort();
    const std::vector<usb::UsbDevice> found = {
        {0x0403, 0x6010, 1, 4, "Dual RS232-HS", "FT1", "1-4"},
        {0x0403, 0x6014, 2, 7, "C232HM-DDHSL-0", "FT2", "2-1.3"},
        {0x15ba, 0x002a, 1, 9, "ARM-USB-TINY-H", "OL1", "1-2"},
    };
    for (const ftdi::Candidate& c : ftdi::candidates(found, config))
        if (c.index >= found.size()) std::abort();
    if (ftdi::wanted_ids(config).empty()) std::abort();
    return 0;
}
