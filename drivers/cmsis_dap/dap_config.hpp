// The configuration file of the CMSIS-DAP driver (cmsis-dap.conf) and the choice of the probe
// that Port N names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dap_transport.hpp"

namespace tapsmith::cmsis_dap {

struct UsbId {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    bool operator==(const UsbId&) const = default;
};

// What a configuration file sets; every key is optional and narrows the choice.
struct DapConfig {
    std::optional<std::string> serial;
    std::optional<UsbId> id;
    std::optional<std::string> usb_path;
};

// Parses the `key = value` lines (serial, vid_pid, usb_path); false with `error` naming `source`
// and the line.
bool parse_dap_config(std::string_view text, const std::string& source, DapConfig& config, std::string& error);

// A probe that Port N may name: its entry in the list it came from, and the interface used
// (v2 bulk where the probe has both).
struct ProbeChoice {
    ProbeInfo probe;
    std::size_t index = 0;
    bool bulk = false;
};

// The probes of `found` with a CMSIS-DAP interface that the configuration lets through, in bus
// and port-path order.
std::vector<ProbeChoice> probe_choices(const std::vector<ProbeInfo>& found, const DapConfig& config);

// "c251:f001".
std::string id_text(UsbId id);

// A usb_path value: BUS-PORT[.PORT...], numbers only ("1-4.2").
bool valid_usb_path(std::string_view text);

}  // namespace tapsmith::cmsis_dap
