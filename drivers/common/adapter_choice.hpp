// The USB adapter that a process was told to use, over what a driver's configuration file says:
// tapsmith-cli --adapter-serial and --usb-path (a station's slot) set two environment variables
// that every USB driver built on the kit reads at each connection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tapsmith::driver_kit {

// The variables; empty counts as unset.
inline constexpr const char* adapter_serial_variable = "TAPSMITH_ADAPTER_SERIAL";
inline constexpr const char* adapter_usb_path_variable = "TAPSMITH_ADAPTER_USB_PATH";

struct AdapterChoice {
    std::optional<std::string> serial;    // the USB serial number
    std::optional<std::string> usb_path;  // the port path, "1-4.2"
};

// The choice in the environment; a driver puts each one that is set over its configuration's
// `serial` and `usb_path`.
AdapterChoice adapter_choice_from_environment();

// The Linux sysfs name of a USB device's port: the bus number, "-", the port numbers from the
// root hub down joined by "." ("1-4.2"); a device on a root hub's port 4 of bus 1 is "1-4".
// Empty when `ports` is (a root hub itself).
std::string usb_port_path(std::uint8_t bus, std::span<const std::uint8_t> ports);

// True for a text in that form: a bus number, "-", 1 to 7 port numbers of 1..255 joined by ".".
bool is_usb_port_path(std::string_view text);

}  // namespace tapsmith::driver_kit
