// ChainBits: the instructions loaded, the stretches of a scan that each device holds, and the
// devices a failed scan's differing bits fall in.
#include "chain/chain_bits.hpp"

#include <algorithm>

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::jtag {

ChainBits::ChainBits(const ChainDescription& chain) : ir_(chain.ir_lengths), dr_(chain.ir_lengths.size(), 0) {
    for (std::uint32_t length : ir_) ir_total_ += length;
}

void ChainBits::reset() { std::fill(dr_.begin(), dr_.end(), 0u); }

void ChainBits::instruction_scan(const ScanParts& parts) {
    const ScanRecord* records[] = {&parts.header, &parts.data, &parts.trailer};
    std::uint64_t total = 0;
    for (const ScanRecord* r : records) total += r->length;
    const auto tdi_bit = [&](std::uint64_t q) {
        for (const ScanRecord* r : records) {
            if (q < r->length) return jtag_vocabulary::bit_at(r->tdi.data(), q);
            q -= r->length;
        }
        return false;
    };
    // After `total` bits the register nearest TDO holds the first of the last ir_total_ bits
    // shifted in; a shorter scan leaves the devices nearest TDO with bits not known here.
    std::uint64_t at = 0;
    for (std::size_t k = 0; k < ir_.size(); ++k) {
        bool bypass = total + at >= ir_total_;
        const std::uint64_t first = total + at - ir_total_;
        for (std::uint32_t i = 0; bypass && i < ir_[k]; ++i) bypass = tdi_bit(first + i);
        dr_[k] = bypass ? 1u : 0u;
        at += ir_[k];
    }
}

void ChainBits::lay_out(const std::vector<std::uint32_t>& lengths, std::uint64_t total) const {
    stretches_.clear();
    const std::size_t n = lengths.size();
    std::uint64_t at = 0;
    std::size_t k = 0;
    for (; k < n && lengths[k] != 0 && at < total; ++k) {
        stretches_.push_back({at, std::min<std::uint64_t>(at + lengths[k], total), static_cast<int>(k)});
        at += lengths[k];
    }
    if (at >= total) return;
    if (k == n) {
        stretches_.push_back({at, total, -1});  // the bits shifted in, come back out
        return;
    }
    // Past a register of unknown length, the devices nearest TDI are placed from the scan's
    // end, as a scan as long as the chain places them.
    std::uint64_t end = total;
    std::size_t j = n;
    const std::size_t back_first = stretches_.size();
    while (j > k + 1 && lengths[j - 1] != 0 && end - at > lengths[j - 1]) {
        stretches_.push_back({end - lengths[j - 1], end, static_cast<int>(j - 1)});
        end -= lengths[j - 1];
        --j;
    }
    std::reverse(stretches_.begin() + static_cast<std::ptrdiff_t>(back_first), stretches_.end());
    // one register of unknown length left between: it holds the rest
    const bool settled = j == k + 1;
    stretches_.insert(stretches_.begin() + static_cast<std::ptrdiff_t>(back_first),
                      Stretch{at, end, settled ? static_cast<int>(k) : -1});
}

std::string ChainBits::owners(const ScanMismatch& mismatch) const {
    std::uint64_t total = 0;
    for (const jtag::MismatchPart& part : mismatch.parts) total += part.length;
    lay_out(mismatch.instruction ? ir_ : dr_, total);
    std::vector<bool> named(ir_.size(), false);
    std::uint64_t offset = 0;
    for (const jtag::MismatchPart& part : mismatch.parts) {
        if (part.failed()) {
            // the listed ranges: a part with more of them names no device
            if (part.differences.range_count > part.differences.ranges.size()) return {};
            for (const jtag::BitRange& r : part.differences.ranges) {
                const std::uint64_t first = offset + r.first;
                const std::uint64_t last = offset + r.last;
                for (const Stretch& s : stretches_) {
                    if (s.end <= first || s.begin > last) continue;
                    if (s.device < 0) return {};
                    named[static_cast<std::size_t>(s.device)] = true;
                }
            }
        }
        offset += part.length;
    }
    std::vector<std::size_t> devices;
    for (std::size_t k = 0; k < named.size(); ++k)
        if (named[k]) devices.push_back(k);
    if (devices.empty()) return {};
    if (devices.size() == 1) return "chain device " + std::to_string(devices[0]);
    std::string text = "chain devices ";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i > 0) text += i + 1 == devices.size() ? " and " : ", ";
        text += std::to_string(devices[i]);
    }
    return text;
}

}  // namespace tapsmith::jtag
