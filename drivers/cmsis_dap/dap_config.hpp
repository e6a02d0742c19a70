// The configuration file of the CMSIS-DAP driver (cmsis-dap.conf) and the choice of the probe
// that Port N names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dap_transport.hpp"
#include "usb_selection.hpp"

namespace tapsmith::cmsis_dap {

// Parses the `key = value` lines (serial, vid_pid, usb_path, every key optional, each narrowing
// the choice, read as every USB driver reads them); false with `error` naming `source` and the
// line.
bool parse_dap_config(std::string_view text, const std::string& source, usb::UsbSelection& config, std::string& error);

// A probe that Port N may name: its entry in the list it came from, and the interface used
// (v2 bulk where the probe has both).
struct ProbeChoice {
    ProbeInfo probe;
    std::size_t index = 0;
    bool bulk = false;
};

// The probes of `found` with a CMSIS-DAP interface that the configuration lets through, in bus
// and address order, as every USB driver counts Port N.
std::vector<ProbeChoice> probe_choices(const std::vector<ProbeInfo>& found, const usb::UsbSelection& config);

}  // namespace tapsmith::cmsis_dap
