// The adapter choice of the environment, and USB port paths.
#include "adapter_choice.hpp"

#include <charconv>
#include <cstdlib>

namespace tapsmith::driver_kit {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool number_in(std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

}  // namespace

AdapterChoice adapter_choice_from_environment() {
    return {variable(adapter_serial_variable), variable(adapter_usb_path_variable)};
}

std::string usb_port_path(std::uint8_t bus, std::span<const std::uint8_t> ports) {
    if (ports.empty()) return {};
    std::string path = std::to_string(bus) + "-";
    for (std::size_t k = 0; k < ports.size(); ++k) path += (k == 0 ? "" : ".") + std::to_string(ports[k]);
    return path;
}

bool is_usb_port_path(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || !number_in(text.substr(0, dash), 0, 255)) return false;
    std::string_view rest = text.substr(dash + 1);
    for (int ports = 1; ports <= 7; ++ports) {
        const auto dot = rest.find('.');
        if (!number_in(rest.substr(0, dot), 1, 255)) return false;
        if (dot == std::string_view::npos) return true;
        rest.remove_prefix(dot + 1);
    }
    return false;
}

}  // namespace tapsmith::driver_kit
