// Fuzz target: the USB-Blaster driver's configuration file (usbblaster.conf).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config_checks.hpp"
#include "usbblaster_driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    usb::UsbSelection selection;
    std::string error;
    if (!usbblaster::parse_usbblaster_config(text, fuzzing::config_source, selection, error))
        fuzzing::check_refusal(error);
    else if (!error.empty()) std::abort();
    return 0;
}
