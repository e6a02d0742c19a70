// Parsing the configuration: one `key = value` per line, '#' comments, device lines in order.
#include "sim_config.hpp"

#include "config_file.hpp"

namespace tapsmith::sim {

namespace {

using driver_kit::parse_number;
using driver_kit::words;

// The fields of a device line's value: "plain ir=5 idcode=0x0C0FFEE1".
bool parse_device(std::string_view value, DeviceConfig& device, std::string& what) {
    const std::vector<std::string_view> fields = words(value);
    if (fields.empty() || (fields[0] != "plain" && fields[0] != "memory")) {
        what = "a device is \"plain\" or \"memory\"";
        return false;
    }
    device = DeviceConfig{};
    device.kind = fields[0] == "memory" ? DeviceKind::Memory : DeviceKind::Plain;
    bool ir_given = false;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const auto eq = fields[i].find('=');
        const std::string_view name = fields[i].substr(0, eq);
        const std::string_view v = eq == std::string_view::npos ? std::string_view{} : fields[i].substr(eq + 1);
        if (name == "ir" && eq != std::string_view::npos) {
            const auto n = parse_number(v);
            if (!n || *n < 2 || *n > 32) {
                what = "ir must be 2 to 32";
                return false;
            }
            device.ir_length = static_cast<std::uint8_t>(*n);
            ir_given = true;
        } else if (name == "idcode" && eq != std::string_view::npos) {
            if (v == "none") {
                device.idcode.reset();
                continue;
            }
            const auto n = parse_number(v);
            if (!n || (*n & 1) == 0) {
                what = "idcode must be a 32-bit number with bit 0 set, or none";
                return false;
            }
            device.idcode = *n;
        } else {
            what = "unknown device field \"" + std::string(fields[i]) + "\"";
            return false;
        }
    }
    if (device.kind == DeviceKind::Memory) {
        if (ir_given && device.ir_length != memory_ir_length) {
            what = "a memory device has an 8-bit instruction register";
            return false;
        }
        device.ir_length = memory_ir_length;
    } else if (!ir_given) {
        what = "a plain device needs ir=N";
        return false;
    }
    return true;
}

}  // namespace

std::vector<DeviceConfig> default_chain() {
    return {
        DeviceConfig{DeviceKind::Plain, 5, 0x0C0FFEE1},
        DeviceConfig{DeviceKind::Memory, memory_ir_length, 0x1A5E5A01},
    };
}

bool parse_config(std::string_view text, const std::string& source, const std::string& folder, SimConfig& config,
                  std::string& error) {
    config = SimConfig{};
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        std::string what;
        if (key == "device") {
            DeviceConfig device;
            if (config.devices.size() == max_devices) what = "more than 16 devices";
            else if (parse_device(value, device, what)) config.devices.push_back(device);
        } else if (key == "trace") {
            if (value.empty()) what = "trace needs a file name";
            else if (value.front() == '/' || folder.empty()) config.trace_file = std::string(value);
            else config.trace_file = folder + "/" + std::string(value);
        } else if (key == "remote") {
            if (!parse_remote_target(value, config.remote)) what = "remote is rbb:HOST:PORT or xvc:HOST:PORT";
        } else if (key == "remote_timeout") {
            const auto n = parse_number(value);
            if (!n || *n == 0 || *n > 600000) what = "remote_timeout must be 1 to 600000 milliseconds";
            else config.remote_timeout_ms = *n;
        } else if (key == "tdo_stuck") {
            if (value == "0" || value == "1") config.faults.tdo_stuck = value == "1";
            else what = "tdo_stuck must be 0 or 1";
        } else if (key == "broken_chain" || key == "unstable_idcode") {
            // checked against the device count once every line is read
            const auto n = parse_number(value);
            if (!n || *n > max_devices) what = std::string(key) + " must be a device number from 0 to 16";
            else (key == "broken_chain" ? config.faults.broken_before : config.faults.unstable_idcode) = *n;
        } else if (key == "fail_link_after" || key == "flip_tdo_scans") {
            const auto n = parse_number(value);
            if (!n) what = std::string(key) + " must be a number from 0 to 4294967295";
            else (key == "fail_link_after" ? config.fail_link_after : config.flip_tdo_scans) = *n;
        } else {
            what = "unknown key \"" + std::string(key) + "\"";
        }
        return what;
    };
    if (!driver_kit::parse_config_lines(text, source, take, error)) return false;
    const std::size_t count = config.devices.empty() ? default_chain().size() : config.devices.size();
    if (config.faults.broken_before && *config.faults.broken_before >= count) {
        error = source + ": broken_chain names device " + std::to_string(*config.faults.broken_before) +
                " of a chain of " + std::to_string(count);
        return false;
    }
    if (config.faults.unstable_idcode && *config.faults.unstable_idcode >= count) {
        error = source + ": unstable_idcode names device " + std::to_string(*config.faults.unstable_idcode) +
                " of a chain of " + std::to_string(count);
        return false;
    }
    return true;
}

}  // namespace tapsmith::sim
