// A USB device as the USB drivers see it on the bus, and its VID:PID.
#pragma once

#include <cstdint>
#include <string>

namespace tapsmith::usb {

// A device seen on the bus.
struct UsbDevice {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::string product;  // the USB product string; empty when it could not be read
    std::string serial;   // the USB serial number; empty when it could not be read
    std::string path;     // the port path in sysfs form ("1-4.2"); empty until located
};

struct UsbId {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    bool operator==(const UsbId&) const = default;
};

}  // namespace tapsmith::usb
