// ChainBits: which device of a known chain the bits of a scan through the whole chain belong
// to, so that a failed scan can name the device whose bits differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chain/chain_target.hpp"
#include "jtag/bit_owners.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag/scan_mismatch.hpp"

namespace tapsmith::jtag {

// Follows the instructions the scans load. An instruction register's bits come out of TDO
// device 0 first, so they split by the IR lengths. A data register scan splits by the data
// registers the instructions chose: a device whose instruction is all ones is in BYPASS (one
// bit); any other instruction chooses a register whose length is not known here, which the
// scan's length settles when it is the only one. After a reset of the TAPs no data register
// length is known.
//
// Lives as long as the run that knows the chain; the scan engine tells it of every instruction
// scan and reset, and the player asks it about each failed scan.
class ChainBits : public BitOwners {
public:
    explicit ChainBits(const ChainDescription& chain);

    // Every TAP was reset (Test-Logic-Reset, TRST), or a pass starts with the TAPs unknown.
    void reset() override;
    // An instruction register scan of the three parts, before or after it is shifted.
    void instruction_scan(const ScanParts& parts) override;

    // "chain device 1", "chain devices 0 and 2": the devices whose bits differ in `mismatch`'s
    // failed parts; empty when any differing bit cannot be placed (a data register of unknown
    // length before it, or bits beyond the chain: those shifted in that came back out).
    std::string owners(const ScanMismatch& mismatch) const override;

private:
    // A stretch of scan bits [begin, end) and its device, -1 when not known.
    struct Stretch {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        int device = -1;
    };
    // The stretches of a scan of `total` bits through registers of `lengths` (0: not known).
    void lay_out(const std::vector<std::uint32_t>& lengths, std::uint64_t total) const;

    std::vector<std::uint32_t> ir_;
    std::uint32_t ir_total_ = 0;
    std::vector<std::uint32_t> dr_;  // 1 in BYPASS, 0 not known
    mutable std::vector<Stretch> stretches_;
};

}  // namespace tapsmith::jtag
