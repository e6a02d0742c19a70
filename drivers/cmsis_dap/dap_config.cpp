// The CMSIS-DAP driver's configuration lines and the order in which probes get their Port.
#include "dap_config.hpp"

#include <algorithm>

#include "config_file.hpp"

namespace tapsmith::cmsis_dap {

bool parse_dap_config(std::string_view text, const std::string& source, DapConfig& config, std::string& error) {
    config = DapConfig{};
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        if (auto what = ftdi::take_selection_key(key, value, config)) return *what;
        return "unknown key \"" + std::string(key) + "\"";
    };
    return driver_kit::parse_config_lines(text, source, take, error);
}

std::vector<ProbeChoice> probe_choices(const std::vector<ProbeInfo>& found, const DapConfig& config) {
    std::vector<ProbeChoice> out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const ProbeInfo& p = found[i];
        if (!p.bulk && !p.hid) continue;
        if (config.id && !(*config.id == UsbId{p.vid, p.pid})) continue;
        if (config.serial && p.serial != *config.serial) continue;
        if (config.usb_path && p.usb_path != *config.usb_path) continue;
        // Version 2 moves packets without the HID reports' fixed size and polling interval.
        out.push_back({p, i, p.bulk});
    }
    std::sort(out.begin(), out.end(), [](const ProbeChoice& a, const ProbeChoice& b) {
        return a.probe.bus != b.probe.bus ? a.probe.bus < b.probe.bus : a.probe.address < b.probe.address;
    });
    return out;
}

}  // namespace tapsmith::cmsis_dap
