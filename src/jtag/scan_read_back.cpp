// ScanReadBack: the lines asked for and the bits kept.
#include "jtag/scan_read_back.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace tapsmith::jtag {

ScanReadBack::ScanReadBack(const std::vector<std::uint32_t>& lines) {
    for (std::uint32_t line : lines) {
        if (std::any_of(scans_.begin(), scans_.end(), [&](const ReadBackScan& s) { return s.line == line; })) continue;
        ReadBackScan scan;
        scan.line = line;
        scans_.push_back(scan);
    }
}

bool ScanReadBack::find_lines(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    if (scans_.empty()) return true;
    const std::uint32_t last = std::max_element(scans_.begin(), scans_.end(), [](const auto& a, const auto& b) {
                                   return a.line < b.line;
                               })->line;
    // the offset each line starts at, up to the line after the last one asked for
    std::vector<std::int64_t> starts = {0};
    std::array<char, 65536> piece;
    std::int64_t offset = 0;
    std::size_t got = 0;
    while (starts.size() <= last && (got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
        for (std::size_t k = 0; k < got && starts.size() <= last; ++k)
            if (piece[k] == '\n') starts.push_back(offset + static_cast<std::int64_t>(k) + 1);
        offset += static_cast<std::int64_t>(got);
    }
    if (std::ferror(file.get()) != 0) return false;
    std::fseek(file.get(), 0, SEEK_END);
    const std::int64_t size = std::ftell(file.get());
    for (ReadBackScan& scan : scans_) {
        const std::size_t k = scan.line - 1;
        if (k >= starts.size() || starts[k] >= size) continue;
        scan.begin = starts[k];
        scan.end = k + 1 < starts.size() ? starts[k + 1] : size;
    }
    return true;
}

bool ScanReadBack::wanted(std::int64_t first, std::int64_t last) const {
    return std::any_of(scans_.begin(), scans_.end(),
                       [&](const ReadBackScan& s) { return s.begin >= 0 && first < s.end && last >= s.begin; });
}

void ScanReadBack::keep(std::int64_t first, std::int64_t last, bool instruction, const ScanRecord& data) {
    for (ReadBackScan& scan : scans_) {
        if (scan.begin < 0 || first >= scan.end || last < scan.begin) continue;
        scan.made = true;
        scan.instruction = instruction;
        scan.length = data.length;
        scan.kept_bits = std::min(data.length, max_read_back_bits);
        scan.captured_hex = vector_to_hex(scan.kept_bits, data.captured);
    }
}

}  // namespace tapsmith::jtag
