// Comparing the chain with what the run expects.
#include "chain/preflight.hpp"

#include "chain/idcode.hpp"

namespace tapsmith::jtag {

std::optional<std::string> preflight_problem(const ChainReading& reading, const ChainDescription* description,
                                             std::optional<std::size_t> target,
                                             const std::optional<IdcodeCheck>& check) {
    if (reading.fault != ChainFault::none) return "Chain fault: " + reading.fault_text;
    const std::size_t n = reading.devices.size();
    if (description != nullptr) {
        bool same = description->ir_lengths.size() == n;
        for (std::size_t k = 0; same && k < n; ++k)
            same = reading.devices[k].ir_length == description->ir_lengths[k] || reading.devices[k].ir_ambiguous;
        if (!same) {
            std::string found;
            for (const DetectedDevice& d : reading.devices)
                found += (found.empty() ? "" : ",") + std::to_string(d.ir_length);
            return "Preflight: the chain was given as " + chain_description_text(*description) + " (IR lengths), " +
                   "but " + std::to_string(n) + (n == 1 ? " device was" : " devices were") + " found with " + found +
                   "; nothing was played";
        }
    }
    if (!check) return std::nullopt;
    if (!target && n != 1) return std::nullopt;  // which device the file means is not known
    const std::size_t k = target.value_or(0);
    if (k >= n) return std::nullopt;
    const auto& found = reading.devices[k].idcode;
    if (found && ((*found ^ check->expected) & check->mask) == 0) return std::nullopt;
    return "Preflight: line " + std::to_string(check->line) + " of the file expects IDCODE " +
           describe_idcode(check->expected & check->mask) + " under mask " + idcode_hex(check->mask) + " at device " +
           std::to_string(k) + ", found " + (found ? describe_idcode(*found) : std::string("no IDCODE (BYPASS)")) +
           "; nothing was played";
}

}  // namespace tapsmith::jtag
