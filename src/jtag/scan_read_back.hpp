// ScanReadBack: the scans whose captured bits a run keeps for its record (a device's unique ID
// or USERCODE), named by the lines of the program file they stand on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jtag/scan_record.hpp"

namespace tapsmith::jtag {

// The most bits of one scan that are kept.
inline constexpr std::uint32_t max_read_back_bits = 65536;

// One scan to read back and, once it has been made, what came back from its data part.
struct ReadBackScan {
    std::uint32_t line = 0;     // as asked for
    bool made = false;          // the scan was made in an execute pass
    bool instruction = false;   // an instruction register scan, else data
    std::uint32_t statement_line = 0;  // the line its statement starts on
    std::uint32_t length = 0;   // its data part's bits
    std::uint32_t kept_bits = 0;
    std::string captured_hex;   // the first kept_bits bits, most significant digit first
};

// Owned by the front end, handed to the player, read after the run.
class ScanReadBack {
public:
    explicit ScanReadBack(const std::vector<std::uint32_t>& lines);

    bool empty() const { return scans_.empty(); }
    // True when one of the asked lines lies among the lines `first` to `last` of a statement:
    // the scan it makes is read back.
    bool wanted(std::uint32_t first, std::uint32_t last) const;
    // After the scan of the statement over lines `first` to `last` (the last try of a series),
    // the captured bits of its data part `data`, for every asked line among them; a scan made
    // again in a loop keeps its last bits.
    void keep(std::uint32_t first, std::uint32_t last, bool instruction, const ScanRecord& data);

    const std::vector<ReadBackScan>& scans() const { return scans_; }

private:
    std::vector<ReadBackScan> scans_;
};

}  // namespace tapsmith::jtag
