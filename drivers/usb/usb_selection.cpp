// The shared choice of a USB device: configuration keys, port paths and Port order.
#include "usb_selection.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "jtag_io/adapter_choice.hpp"

namespace tapsmith::usb {

namespace {

std::optional<std::uint16_t> parse_hex16(std::string_view s) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || value > 0xffff) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string take_adapter_choice(UsbSelection& selection) {
    std::string words;
    if (const char* serial = std::getenv(jtag_io::adapter_serial_variable); serial != nullptr && *serial != '\0') {
        selection.serial = serial;
        words += ", serial " + *selection.serial;
    }
    if (const char* path = std::getenv(jtag_io::adapter_usb_path_variable); path != nullptr && *path != '\0') {
        selection.usb_path = path;
        words += ", at USB port " + *selection.usb_path;
    }
    return words;
}

std::string id_text(UsbId id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", id.vid, id.pid);
    return text;
}

std::string ids_text(const std::vector<UsbId>& ids) {
    std::string text;
    for (const UsbId& id : ids) text += (text.empty() ? "" : ", ") + id_text(id);
    return text;
}

std::string usb_path_text(std::uint8_t bus, const std::uint8_t* ports, int count) {
    std::string text = std::to_string(bus) + "-";
    for (int i = 0; i < count; ++i) text += (i == 0 ? "" : ".") + std::to_string(ports[i]);
    return text;
}

std::optional<std::string> take_selection_key(std::string_view key, std::string_view value, UsbSelection& selection) {
    if (key == "vid_pid") {
        const auto colon = value.find(':');
        const auto vid = parse_hex16(value.substr(0, colon));
        const auto pid = colon == std::string_view::npos ? std::nullopt : parse_hex16(value.substr(colon + 1));
        if (!vid || !pid) return "vid_pid is VID:PID in hexadecimal, e.g. 0403:6010";
        selection.id = UsbId{*vid, *pid};
    } else if (key == "serial") {
        if (value.empty()) return "serial needs a text";
        selection.serial = std::string(value);
    } else if (key == "usb_path") {
        if (!jtag_io::is_usb_path(value))
            return "usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2";
        selection.usb_path = std::string(value);
    } else {
        return std::nullopt;
    }
    return std::string();
}

bool fits(const UsbDevice& device, const UsbSelection& selection) {
    return (!selection.id || *selection.id == UsbId{device.vid, device.pid}) &&
           (!selection.serial || device.serial == *selection.serial) &&
           (!selection.usb_path || device.path == *selection.usb_path);
}

bool in_port_order(const UsbDevice& a, const UsbDevice& b) {
    return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
}

bool list_in_port_order(FtdiUsb& usb, const std::vector<UsbId>& ids, const UsbSelection& selection,
                        std::vector<ListedDevice>& kept, std::string& problem) {
    std::vector<UsbDevice> found;
    kept.clear();
    if (!usb.list(ids, found, problem)) return false;
    UsbSelection without_path = selection;
    without_path.usb_path.reset();
    const auto count_fitting = [&] {
        return std::count_if(found.begin(), found.end(), [&](const UsbDevice& d) { return fits(d, without_path); });
    };
    if (selection.usb_path || count_fitting() > 1) usb.locate(found);
    for (std::size_t i = 0; i < found.size(); ++i)
        if (fits(found[i], selection)) kept.push_back({found[i], i});
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ListedDevice& a, const ListedDevice& b) { return in_port_order(a.device, b.device); });
    return true;
}

}  // namespace tapsmith::usb
