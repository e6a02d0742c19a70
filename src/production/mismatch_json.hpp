// MismatchCollector: the scans of a run that failed for good, as the members of its result
// record. The one place that turns the failed-scan record into JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jtag/scan_mismatch.hpp"
#include "production/json_writer.hpp"

namespace tapsmith::cli {

// The most failed scans a record lists; the rest are only counted.
inline constexpr std::size_t max_recorded_mismatches = 100;

class MismatchCollector {
public:
    // A scan that failed for good, as the report sink is told of it (during the call only).
    // Only the execute pass reaches the adapter, so every failed scan is of the run's last pass.
    void add(const jtag::ScanMismatch& mismatch);

    std::uint64_t total() const { return total_; }
    // "mismatch_total" and "mismatches" (the first max_recorded_mismatches) into the open object.
    void write(run::JsonWriter& json) const;

private:
    std::vector<std::string> listed_;  // each one's JSON object
    std::uint64_t total_ = 0;
};

// One failed scan as a JSON object: where (line or byte, the statement), IR or DR, tries, each
// part's expected, mask and captured bits in hex and its differing bits as [first, last] ranges;
// for a scan tried more than once, the first try's captured bits and ranges beside the last's.
std::string mismatch_json(const jtag::ScanMismatch& mismatch);

}  // namespace tapsmith::cli
