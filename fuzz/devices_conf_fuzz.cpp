// Fuzz target: devices.conf, the list of known parts. What it takes keeps its bounds and finds
// each entry's own IDCODE; what it refuses names the line and keeps the lines before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chain/device_list.hpp"
#include "config_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    jtag::DeviceList list;
    std::string error;
    if (!list.add_text(text, fuzzing::config_source, error)) fuzzing::check_refusal(error);
    else if (!error.empty()) std::abort();
    for (const jtag::KnownDevice& d : list.entries()) {
        if (d.ir_length < 2 || d.ir_length > 4096 || d.name.empty() || (d.idcode & ~d.mask) != 0) std::abort();
        if (d.name.front() == ' ' || d.name.back() == ' ' || d.name.find('\n') != std::string::npos) std::abort();
        const jtag::KnownDevice* found = list.find(d.idcode);
        if (found == nullptr || found > &d) std::abort();
    }
    return 0;
}
