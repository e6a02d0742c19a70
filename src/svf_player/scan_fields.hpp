// The fields of SVF scan statements (TDI, TDO, MASK, SMASK) and the log texts of a record's mode.
#pragma once

#include <string_view>

#include "jtag/scan_record.hpp"

namespace tapsmith::svf {

// One field of a scan statement: its keyword, the record's vector that its value fills, and
// whether a value makes a scan of some length compare what it captures.
struct ScanField {
    std::string_view keyword;
    jtag::ZeroedBytes jtag::ScanRecord::*vector;
    bool compares;
};

// The field of `token` ("TDI", "TDO", "MASK", "SMASK", exactly so); null for anything else.
const ScanField* find_scan_field(std::string_view token);

// Text of a mode in the log lines.
std::string_view scan_mode_log_text(jtag::ScanMode mode);

}  // namespace tapsmith::svf
