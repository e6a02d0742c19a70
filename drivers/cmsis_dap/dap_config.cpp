// The CMSIS-DAP driver's configuration lines and the order in which probes get their Port.
#include "dap_config.hpp"

#include <algorithm>

#include "config_file.hpp"

namespace tapsmith::cmsis_dap {

namespace {

// The probe as every USB driver sees a device.
usb::UsbDevice device_of(const ProbeInfo& p) {
    return {p.vid, p.pid, p.bus, p.address, p.product, p.serial, p.usb_path};
}

}  // namespace

bool parse_dap_config(std::string_view text, const std::string& source, usb::UsbSelection& config, std::string& error) {
    config = usb::UsbSelection{};
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        if (auto what = usb::take_selection_key(key, value, config)) return *what;
        return "unknown key \"" + std::string(key) + "\"";
    };
    return driver_kit::parse_config_lines(text, source, take, error);
}

std::vector<ProbeChoice> probe_choices(const std::vector<ProbeInfo>& found, const usb::UsbSelection& config) {
    std::vector<ProbeChoice> out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const ProbeInfo& p = found[i];
        if ((!p.bulk && !p.hid) || !usb::fits(device_of(p), config)) continue;
        // Version 2 moves packets without the HID reports' fixed size and polling interval.
        out.push_back({p, i, p.bulk});
    }
    std::stable_sort(out.begin(), out.end(), [](const ProbeChoice& a, const ProbeChoice& b) {
        return usb::in_port_order(device_of(a.probe), device_of(b.probe));
    });
    return out;
}

}  // namespace tapsmith::cmsis_dap
