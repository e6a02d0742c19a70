// ScanReadBack: the scans whose captured bits a run keeps for its record (a device's unique ID
// or USERCODE), named by the lines of the program file they stand on, counted as an editor
// counts them.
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
    std::uint32_t line = 0;    // as asked for
    std::int64_t begin = -1;   // the offsets of the line's first byte and of the byte after it;
    std::int64_t end = -1;     // -1: the file has no such line
    bool made = false;         // the scan was made in an execute pass
    bool instruction = false;  // an instruction register scan, else data
    std::uint32_t length = 0;  // its data part's bits
    std::uint32_t kept_bits = 0;
    std::string captured_hex;  // the first kept_bits bits, most significant digit first
};

// Owned by the front end, handed to the player, read after the run.
class ScanReadBack {
public:
    explicit ScanReadBack(const std::vector<std::uint32_t>& lines);

    bool empty() const { return scans_.empty(); }
    // Finds where each asked line lies in the program file at `path` (lines are ended by line
    // feeds); a line beyond its end is never met. False when the file cannot be read.
    bool find_lines(const std::string& path);
    // True when one of the asked lines shares a byte with a statement that takes the bytes
    // `first` to `last` of the file: the scan it makes is read back.
    bool wanted(std::int64_t first, std::int64_t last) const;
    // After that scan (the last try of a series), the captured bits of its data part `data`,
    // for every asked line it shares a byte with; a scan made again in a loop keeps its last
    // bits.
    void keep(std::int64_t first, std::int64_t last, bool instruction, const ScanRecord& data);

    const std::vector<ReadBackScan>& scans() const { return scans_; }

private:
    std::vector<ReadBackScan> scans_;
};

}  // namespace tapsmith::jtag
