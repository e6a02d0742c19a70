// The CMSIS-DAP driver's configuration lines and the order in which probes get their Port.
#include "dap_config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "config_file.hpp"

namespace tapsmith::cmsis_dap {

namespace {

std::optional<std::uint16_t> parse_hex16(std::string_view s) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    if (s.empty() || s.size() > 4 || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The numbers of a port path, bus first, for ordering: "1-4.10" after "1-4.2".
std::vector<std::uint32_t> path_numbers(std::string_view path) {
    std::vector<std::uint32_t> numbers;
    std::uint32_t value = 0;
    for (const char c : path) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        } else {
            numbers.push_back(value);
            value = 0;
        }
    }
    numbers.push_back(value);
    return numbers;
}

}  // namespace

std::string id_text(UsbId id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", id.vid, id.pid);
    return text;
}

bool valid_usb_path(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == 0 || dash == std::string_view::npos || text.size() > 64) return false;
    const auto digits_only = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits_only(text.substr(0, dash))) return false;
    std::string_view ports = text.substr(dash + 1);
    for (;;) {
        const auto dot = ports.find('.');
        if (!digits_only(ports.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        ports.remove_prefix(dot + 1);
    }
}

bool parse_dap_config(std::string_view text, const std::string& source, DapConfig& config, std::string& error) {
    config = DapConfig{};
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        if (key == "vid_pid") {
            const auto colon = value.find(':');
            const auto vid = parse_hex16(value.substr(0, colon));
            const auto pid = colon == std::string_view::npos ? std::nullopt : parse_hex16(value.substr(colon + 1));
            if (!vid || !pid) return "vid_pid is VID:PID in hexadecimal, e.g. c251:f001";
            config.id = UsbId{*vid, *pid};
        } else if (key == "serial") {
            if (value.empty()) return "serial needs a text";
            config.serial = std::string(value);
        } else if (key == "usb_path") {
            if (!valid_usb_path(value)) return "usb_path is BUS-PORT[.PORT...], e.g. 1-4.2";
            config.usb_path = std::string(value);
        } else {
            return "unknown key \"" + std::string(key) + "\"";
        }
        return {};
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
        if (a.probe.bus != b.probe.bus) return a.probe.bus < b.probe.bus;
        const auto pa = path_numbers(a.probe.usb_path);
        const auto pb = path_numbers(b.probe.usb_path);
        if (pa != pb) return pa < pb;
        return a.probe.address < b.probe.address;
    });
    return out;
}

}  // namespace tapsmith::cmsis_dap
