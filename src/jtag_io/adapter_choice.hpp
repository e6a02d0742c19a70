// The USB adapter a process was told to use, as tapsmith-cli hands it to a USB driver library:
// --adapter-serial and --usb-path (and so a station's slot) set two environment variables, and
// the driver reads them at each connection over its configuration file's serial and usb_path.
// The port path has one form for both sides.
#pragma once

#include <cstddef>
#include <string_view>

namespace tapsmith::jtag_io {

// Empty counts as unset.
inline constexpr const char* adapter_serial_variable = "TAPSMITH_ADAPTER_SERIAL";
inline constexpr const char* adapter_usb_path_variable = "TAPSMITH_ADAPTER_USB_PATH";

// USB allows at most seven tiers of hubs.
inline constexpr std::size_t max_usb_path_ports = 7;

namespace usb_path_detail {

// A decimal number from `least` to 255 without a leading zero.
constexpr bool is_path_number(std::string_view s, unsigned least) {
    if (s.empty() || s.size() > 3 || (s.size() > 1 && s[0] == '0')) return false;
    unsigned value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= least && value <= 255;
}

}  // namespace usb_path_detail

// Whether `text` is a port path as Linux names a USB device in sysfs, BUS-PORT[.PORT...]
// ("1-4.2"): a bus number from 0 to 255, "-", then one to seven port numbers from 1 to 255
// joined by ".", each in decimal without a leading zero.
constexpr bool is_usb_path(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || !usb_path_detail::is_path_number(text.substr(0, dash), 0)) return false;
    std::string_view ports = text.substr(dash + 1);
    for (std::size_t n = 1;; ++n) {
        const auto dot = ports.find('.');
        if (n > max_usb_path_ports || !usb_path_detail::is_path_number(ports.substr(0, dot), 1)) return false;
        if (dot == std::string_view::npos) return true;
        ports.remove_prefix(dot + 1);
    }
}

}  // namespace tapsmith::jtag_io
