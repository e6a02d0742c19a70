// The record of a scan that failed for good.
#include "jtag/scan_report.hpp"

#include <algorithm>

#include "jtag/bit_owners.hpp"

namespace tapsmith::jtag {

const std::vector<std::uint8_t>* first_data_capture(const ScanRecord& data, const FirstTry* first_try) {
    if (first_try == nullptr || !is_compared(data) || data.length == 0) return nullptr;
    const std::vector<std::uint8_t>& first = first_try->captured[static_cast<std::size_t>(ScanPartKind::Data)];
    return differs_from_captured(data, first) ? &first : nullptr;
}

const ScanMismatch& keep_scan_mismatch(MismatchLog& log, MismatchSink& sink, ScanRegister which, const ScanParts& parts,
                                       std::string location, std::uint32_t tries, const FirstTry* first_try,
                                       std::uint32_t report_lines, const BitOwners* chain) {
    const ScanRecord* records[] = {&parts.header, &parts.data, &parts.trailer};
    const auto kept_bits = [](const ScanRecord& r) {
        return is_compared(r) && r.length > 0 ? std::min(r.length, max_kept_bits) : 0u;
    };
    // expected, mask and captured, and the first try's captured bits when they are kept
    const std::uint64_t vectors = first_try != nullptr ? 4 : 3;
    std::uint64_t bytes = 0;
    for (const ScanRecord* r : records) bytes += vectors * bytes_for_bits(kept_bits(*r));

    ScanMismatch& m = log.add(bytes);
    m.location = std::move(location);
    m.instruction = which == ScanRegister::Instruction;
    m.tries = tries;
    m.first_kept = first_try != nullptr;
    m.report_lines = report_lines;
    for (std::size_t k = 0; k < 3; ++k) {
        const ScanRecord& r = *records[k];
        MismatchPart& part = m.parts[k];
        part.kind = static_cast<ScanPartKind>(k);
        part.length = r.length;
        part.compared = is_compared(r) && r.length > 0;
        part.kept_bits = kept_bits(r);
        const std::size_t kept = bytes_for_bits(part.kept_bits);
        part.expected.assign(r.tdo.begin(), r.tdo.begin() + static_cast<std::ptrdiff_t>(kept));
        part.mask.assign(r.mask.begin(), r.mask.begin() + static_cast<std::ptrdiff_t>(kept));
        part.captured.assign(r.captured.begin(), r.captured.begin() + static_cast<std::ptrdiff_t>(kept));
        if (part.compared) compare_bits(r.length, r.tdo, r.mask, r.captured, part.differences);
        else compare_bits(0, {}, {}, {}, part.differences);
        // a reused record's first try goes with it
        part.first_captured.clear();
        part.first_differs = false;
        compare_bits(0, {}, {}, {}, part.first_differences);
        if (first_try == nullptr || !part.compared) continue;
        const std::vector<std::uint8_t>& first = first_try->captured[k];
        const std::size_t first_kept = std::min(kept, first.size());
        part.first_captured.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(first_kept));
        part.first_captured.resize(kept);  // the same bytes as the other vectors, whatever was given
        compare_bits(r.length, r.tdo, r.mask, first, part.first_differences);
        part.first_differs = differs_from_captured(r, first);
    }
    if (m.device.empty() && chain != nullptr) m.device = chain->owners(m);
    sink.scan_mismatch(m);
    return m;
}

std::string chain_device_note(const ScanMismatch& mismatch) {
    return mismatch.device.empty() ? std::string() : "Note: the differing bits belong to " + mismatch.device;
}

}  // namespace tapsmith::jtag
