// The SVF statement that sets each part of a scan, for the texts that show a failed scan's
// parts (the mismatch view, the result record).
#pragma once

#include <string_view>

#include "jtag/scan_mismatch.hpp"

namespace tapsmith::svf {

// HDR, SDR or TDR for a data scan's header, data and trailer; HIR, SIR or TIR for an
// instruction scan's.
inline std::string_view part_statement(jtag::ScanPartKind kind, bool instruction) {
    static constexpr std::string_view names[2][3] = {{"HDR", "SDR", "TDR"}, {"HIR", "SIR", "TIR"}};
    return names[instruction ? 1 : 0][static_cast<int>(kind)];
}

}  // namespace tapsmith::svf
