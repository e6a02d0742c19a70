// ScanMismatch: the comparison as ranges, the explanation, and the bounded log.
#include "jtag/scan_mismatch.hpp"

#include <algorithm>
#include <bit>

namespace tapsmith::jtag {

namespace {

std::string range_text(const BitRange& r) {
    return r.first == r.last ? std::to_string(r.first) : std::to_string(r.first) + "-" + std::to_string(r.last);
}

}  // namespace

void compare_bits(std::uint64_t bits, std::span<const std::uint8_t> expected, std::span<const std::uint8_t> mask,
                  std::span<const std::uint8_t> captured, BitDifferences& out) {
    out.ranges.clear();
    out.range_count = 0;
    out.differing = 0;
    out.under_mask = 0;
    const std::uint64_t bytes =
        std::min<std::uint64_t>({(bits + 7) / 8, expected.size(), mask.size(), captured.size()});
    bool open = false;  // the last range still grows
    for (std::uint64_t b = 0; b < bytes; ++b) {
        out.under_mask += static_cast<std::uint64_t>(std::popcount(mask[b]));
        const auto diff = static_cast<std::uint8_t>((expected[b] ^ captured[b]) & mask[b]);
        if (diff == 0) {
            open = false;
            continue;
        }
        out.differing += static_cast<std::uint64_t>(std::popcount(diff));
        for (unsigned k = 0; k < 8; ++k) {
            if (((diff >> k) & 1u) == 0) {
                open = false;
                continue;
            }
            const std::uint64_t i = b * 8 + k;
            if (open) {
                if (out.ranges.size() == out.range_count) out.ranges.back().last = i;
                continue;
            }
            open = true;
            ++out.range_count;
            if (out.ranges.size() < max_listed_ranges) out.ranges.push_back({i, i});
        }
    }
}

std::string describe_differences(const BitDifferences& d) {
    const bool one_bit = d.differing == 1;
    std::string text = one_bit ? "bit " : "bits ";
    for (std::size_t k = 0; k < d.ranges.size(); ++k) {
        if (k > 0) text += ", ";
        text += range_text(d.ranges[k]);
    }
    if (d.range_count > d.ranges.size())
        text += " and " + std::to_string(d.range_count - d.ranges.size()) + " more ranges";
    text += one_bit ? " differs: " : " differ: ";
    text += std::to_string(d.differing) + " of " + std::to_string(d.under_mask) + " under the mask";
    return text;
}

std::uint64_t ScanMismatch::differing_bits() const {
    std::uint64_t n = 0;
    for (const MismatchPart& p : parts) n += p.compared ? p.differences.differing : 0;
    return n;
}

bool ScanMismatch::first_differs() const {
    return std::any_of(parts.begin(), parts.end(), [](const MismatchPart& p) { return p.compared && p.first_differs; });
}

std::string describe_first_try(const MismatchPart& part) {
    const BitDifferences& d = part.first_differences;
    return d.differing > 0 ? describe_differences(d) : std::to_string(d.under_mask) + " under the mask, none differs";
}

std::string_view part_name(ScanPartKind kind) {
    switch (kind) {
    case ScanPartKind::Header: return "header";
    case ScanPartKind::Data: return "data";
    case ScanPartKind::Trailer: return "trailer";
    }
    return "data";
}

std::vector<std::string> explain_mismatch(const ScanMismatch& mismatch) {
    std::vector<std::string> lines;
    for (const MismatchPart& part : mismatch.parts) {
        const bool first = part.compared && part.first_differs;
        if (!part.failed() && !first) continue;
        std::string start = mismatch.location;
        // the data part is the scan itself; a header or trailer is named
        if (part.kind != ScanPartKind::Data) {
            start += part_name(part.kind);
            start += ' ';
        }
        if (part.failed()) {
            std::string line = start + describe_differences(part.differences);
            if (!mismatch.device.empty()) line += " (" + mismatch.device + ")";
            lines.push_back(std::move(line));
        }
        if (first) lines.push_back(start + "first try: " + describe_first_try(part));
    }
    return lines;
}

void MismatchLog::clear() {
    records_.clear();
    next_number_ = 1;
    bytes_ = 0;
}

std::uint64_t MismatchLog::bytes_of(const ScanMismatch& record) {
    std::uint64_t n = 0;
    for (const MismatchPart& p : record.parts)
        n += p.expected.size() + p.mask.size() + p.captured.size() + p.first_captured.size();
    return n;
}

ScanMismatch& MismatchLog::add(std::uint64_t bytes) {
    ScanMismatch reused;
    while (!records_.empty() && (records_.size() >= max_records || bytes_ + bytes > max_bytes)) {
        bytes_ -= bytes_of(records_.front());
        reused = std::move(records_.front());
        records_.pop_front();
    }
    records_.push_back(std::move(reused));
    bytes_ += bytes;
    ScanMismatch& record = records_.back();
    record.number = next_number_++;
    record.device = device_;
    return record;
}

const ScanMismatch* MismatchLog::find(std::uint64_t number) const {
    if (records_.empty() || number < records_.front().number || number > records_.back().number) return nullptr;
    return &records_[static_cast<std::size_t>(number - records_.front().number)];
}

}  // namespace tapsmith::jtag
