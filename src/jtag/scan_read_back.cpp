// ScanReadBack: the lines asked for and the bits kept.
#include "jtag/scan_read_back.hpp"

#include <algorithm>

namespace tapsmith::jtag {

ScanReadBack::ScanReadBack(const std::vector<std::uint32_t>& lines) {
    for (std::uint32_t line : lines) {
        if (std::any_of(scans_.begin(), scans_.end(), [&](const ReadBackScan& s) { return s.line == line; })) continue;
        ReadBackScan scan;
        scan.line = line;
        scans_.push_back(scan);
    }
}

bool ScanReadBack::wanted(std::uint32_t first, std::uint32_t last) const {
    return std::any_of(scans_.begin(), scans_.end(), [&](const ReadBackScan& s) { return s.line >= first && s.line <= last; });
}

void ScanReadBack::keep(std::uint32_t first, std::uint32_t last, bool instruction, const ScanRecord& data) {
    for (ReadBackScan& scan : scans_) {
        if (scan.line < first || scan.line > last) continue;
        scan.made = true;
        scan.instruction = instruction;
        scan.statement_line = first;
        scan.length = data.length;
        scan.kept_bits = std::min(data.length, max_read_back_bits);
        scan.captured_hex = vector_to_hex(scan.kept_bits, data.captured);
    }
}

}  // namespace tapsmith::jtag
