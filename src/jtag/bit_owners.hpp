// BitOwners: which device of a known chain the bits of a scan through the whole chain belong
// to, as the scan engine and the record of a failed scan ask it. The chain's ChainBits answers.
#pragma once

#include <string>

#include "jtag/scan_engine.hpp"
#include "jtag/scan_mismatch.hpp"

namespace tapsmith::jtag {

// Told of every instruction scan and every reset of the TAPs by the scan engine, asked about
// each failed scan when its record is kept.
class BitOwners {
public:
    virtual ~BitOwners() = default;
    // Every TAP was reset (Test-Logic-Reset, TRST), or a pass starts with the TAPs unknown.
    virtual void reset() = 0;
    // An instruction register scan of the three parts, before or after it is shifted.
    virtual void instruction_scan(const ScanParts& parts) = 0;
    // "chain device 1", "chain devices 0 and 2": the devices whose bits differ in `mismatch`'s
    // failed parts; empty when they are not known.
    virtual std::string owners(const ScanMismatch& mismatch) const = 0;
};

}  // namespace tapsmith::jtag
