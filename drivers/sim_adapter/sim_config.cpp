// Parsing the configuration: one `key = value` per line, '#' comments, device lines in order.
#include "sim_config.hpp"

#include <algorithm>
#include <optional>

#include "config_file.hpp"

namespace tapsmith::sim {

namespace {

using driver_kit::parse_number;
using driver_kit::words;

// The parts a device line may name instead of "plain": what their programming files expect of
// the chain (IR length, IDCODE and its instruction, the registers they read back).
struct Part {
    std::string_view name;
    std::uint8_t ir_length;
    std::uint32_t idcode;
    std::uint32_t idcode_instruction;
    std::vector<DataRegisterConfig> registers;
};

const std::vector<Part>& parts() {
    static const std::vector<Part> table = {
        // Cyclone IV E: the 1080-bit register under 0x004 holds CONF_DONE in bit 409.
        {"ep4ce15", 10, 0x020F20DD, 0x006, {{0x004, 1080, {409}}}},
        // Cyclone IV E: the same register is 732 bits, CONF_DONE bit 286.
        {"ep4ce22", 10, 0x020F30DD, 0x006, {{0x004, 732, {286}}}},
        // MAX 7000S: IDCODE under 0x059.
        {"epm7128s", 10, 0x071280DD, 0x059, {}},
        // SmartFusion2: IDCODE under 0x0F.
        {"m2s010", 8, 0x0F8031CF, 0x0F, {}},
    };
    return table;
}

// "OPCODE:LENGTH[:BIT,BIT...]", e.g. "0x004:1080:409".
bool parse_register(std::string_view v, DataRegisterConfig& r, std::string& what) {
    const auto first = v.find(':');
    const auto second = first == std::string_view::npos ? first : v.find(':', first + 1);
    const auto code = parse_number(v.substr(0, first));
    const auto length =
        first == std::string_view::npos ? std::nullopt : parse_number(v.substr(first + 1, second - first - 1));
    if (!code || !length) {
        what = "dr is OPCODE:LENGTH[:BIT,BIT...]";
        return false;
    }
    if (*length == 0 || *length > max_register_bits) {
        what = "a dr length must be 1 to " + std::to_string(max_register_bits);
        return false;
    }
    r = DataRegisterConfig{*code, *length, {}};
    if (second == std::string_view::npos) return true;
    std::string_view bits = v.substr(second + 1);
    while (true) {
        const auto comma = bits.find(',');
        const auto bit = parse_number(bits.substr(0, comma));
        if (!bit || *bit >= *length) {
            what = "a dr bit must be a number below the register's length";
            return false;
        }
        r.ones.push_back(*bit);
        if (comma == std::string_view::npos) return true;
        bits = bits.substr(comma + 1);
    }
}

// What the fields of a plain device (or a part) say about its instructions, once all are read.
bool check_instructions(const DeviceConfig& device, std::string& what) {
    const std::uint32_t mask = device.ir_length >= 32 ? 0xffffffffu : (1u << device.ir_length) - 1;
    const std::uint32_t bypass = mask;
    if (device.idcode_instruction > mask || device.idcode_instruction == bypass) {
        what = "idcode_ir must fit the instruction register and not be all ones (BYPASS)";
        return false;
    }
    if (device.ir_capture > mask || (device.ir_capture & 3) != 1) {
        what = "ir_capture must fit the instruction register and end in binary 01";
        return false;
    }
    for (std::size_t i = 0; i < device.registers.size(); ++i) {
        const std::uint32_t code = device.registers[i].instruction;
        bool repeated = code == device.idcode_instruction && device.idcode.has_value();
        for (std::size_t j = 0; j < i; ++j) repeated = repeated || device.registers[j].instruction == code;
        if (code > mask || code == bypass || repeated) {
            what =
                "a dr opcode must fit the instruction register and be neither all ones (BYPASS), IDCODE's "
                "nor another dr's";
            return false;
        }
    }
    return true;
}

// The fields of a device line's value: "plain ir=5 idcode=0x0C0FFEE1", "ep4ce15 idcode=...".
bool parse_device(std::string_view value, DeviceConfig& device, std::string& what) {
    const std::vector<std::string_view> fields = words(value);
    const auto part = fields.empty() ? parts().end() : std::find_if(parts().begin(), parts().end(), [&](const Part& p) {
        return p.name == fields[0];
    });
    if (fields.empty() || (fields[0] != "plain" && fields[0] != "memory" && part == parts().end())) {
        what = "a device is \"plain\" or \"memory\"";
        return false;
    }
    device = DeviceConfig{};
    device.kind = fields[0] == "memory" ? DeviceKind::Memory : DeviceKind::Plain;
    bool ir_given = false;
    if (part != parts().end()) {
        device.ir_length = part->ir_length;
        device.idcode = part->idcode;
        device.idcode_instruction = part->idcode_instruction;
        device.registers = part->registers;
        ir_given = true;
    }
    bool plain_fields = false;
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
        } else if ((name == "idcode_ir" || name == "ir_capture") && eq != std::string_view::npos) {
            const auto n = parse_number(v);
            if (!n) {
                what = std::string(name) + " must be a number";
                return false;
            }
            (name == "idcode_ir" ? device.idcode_instruction : device.ir_capture) = *n;
            plain_fields = true;
        } else if (name == "dr" && eq != std::string_view::npos) {
            DataRegisterConfig r;
            if (!parse_register(v, r, what)) return false;
            device.registers.push_back(std::move(r));
            plain_fields = true;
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
        if (plain_fields) {
            what = "a memory device has fixed instructions: idcode_ir, ir_capture and dr are for other devices";
            return false;
        }
        device.ir_length = memory_ir_length;
    } else if (!ir_given) {
        what = "a plain device needs ir=N";
        return false;
    }
    return check_instructions(device, what);
}

}  // namespace

std::vector<DeviceConfig> default_chain() {
    return {
        DeviceConfig{DeviceKind::Plain, 5, 0x0C0FFEE1, plain_idcode_instruction, default_ir_capture, {}},
        DeviceConfig{
            DeviceKind::Memory, memory_ir_length, 0x1A5E5A01, plain_idcode_instruction, default_ir_capture, {}},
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
