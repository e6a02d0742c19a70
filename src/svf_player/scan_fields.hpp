// The field keywords of SVF scan statements and the log texts of a record's mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "jtag/scan_record.hpp"

namespace tapsmith::svf {

// "TDI", "TDO", "MASK", "SMASK" give 0, 1, 2, 3; anything else nothing.
std::optional<std::uint8_t> lookup_scan_field(std::string_view token);

// Text of a mode in the log lines.
std::string_view scan_mode_log_text(jtag::ScanMode mode);

}  // namespace tapsmith::svf
