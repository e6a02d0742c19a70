// Which connected device a USB driver takes for Port N, the same way for every such driver: the
// configuration keys that narrow the choice (vid_pid, serial, usb_path), the adapter this
// process was told to use, and the bus and address order of Port numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ftdi_usb.hpp"

namespace tapsmith::usb {

// What a configuration file may say about which device to take; every key is optional.
struct UsbSelection {
    std::optional<UsbId> id;              // vid_pid: only devices with it count
    std::optional<std::string> serial;    // serial: only the device with this serial number
    std::optional<std::string> usb_path;  // usb_path: only the device at this port path
};

// Puts the adapter this process was told to use (jtag_io/adapter_choice.hpp), where it is set,
// over the selection's serial and usb_path. The words for the no-device message (", serial
// FT01", ", at USB port 1-4.2"), empty when neither is set.
std::string take_adapter_choice(UsbSelection& selection);

// "0403:6010".
std::string id_text(UsbId id);
// "0403:6010, 0403:6011".
std::string ids_text(const std::vector<UsbId>& ids);

// The port path of a device on `bus` behind `ports[0..count)`.
std::string usb_path_text(std::uint8_t bus, const std::uint8_t* ports, int count);

// Takes a configuration line when its key is one of the selection's: nullopt when the key is
// another, else "" when taken or what is wrong with the value.
std::optional<std::string> take_selection_key(std::string_view key, std::string_view value, UsbSelection& selection);

// Whether `device` fits the selection (a device not yet located fits no usb_path).
bool fits(const UsbDevice& device, const UsbSelection& selection);

// The order Port N counts devices in: by bus, then by address.
bool in_port_order(const UsbDevice& a, const UsbDevice& b);

// A device of a search, with its index in the seam's list (what open() takes).
struct ListedDevice {
    UsbDevice device;
    std::size_t index = 0;
};

// Searches the bus for `ids` through `usb` and keeps the devices that fit `selection`, in port
// order. The location is asked of the seam only when it decides something: when the selection
// names a port path or two devices or more are kept (a lone device is Port 0 wherever it is).
// False with `problem` set when the bus cannot be searched.
bool list_in_port_order(FtdiUsb& usb, const std::vector<UsbId>& ids, const UsbSelection& selection,
                        std::vector<ListedDevice>& kept, std::string& problem);

}  // namespace tapsmith::usb
