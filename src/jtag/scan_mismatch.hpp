// ScanMismatch: the record of a scan that failed for good (its parts with the expected, mask and
// captured bits), the bits that differ as ranges, the explanation made from them, the bounded log
// of the latest records that a player keeps for its front end, and the sink that is told of each.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::jtag {

// The parts of a scan in the order they are shifted: the header first (as in ScanParts).
enum class ScanPartKind : std::uint8_t { Header = 0, Data = 1, Trailer = 2 };

// Bits `first` to `last` (both included) of a part; bit 0 is the part's first bit shifted.
struct BitRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// No more ranges than this are listed; the rest are only counted.
inline constexpr std::size_t max_listed_ranges = 32;

// What differs in one compared part: the bits set in the mask whose captured value is not the
// expected one, as ranges of neighbouring bits, and the counts.
struct BitDifferences {
    std::vector<BitRange> ranges;   // the first max_listed_ranges, lowest bits first
    std::uint64_t range_count = 0;  // all of them
    std::uint64_t differing = 0;    // differing bits under the mask
    std::uint64_t under_mask = 0;   // bits set in the mask
};

// Compares `expected` with `captured` under `mask` over the whole bytes of a part of `bits`
// bits, as part_matches compares (bits above the length in the top byte count where the mask
// has them set); no further than the shortest span. `out`'s range vector is reused.
// The one comparison behind the explanation lines and the mismatch view.
void compare_bits(std::uint64_t bits, std::span<const std::uint8_t> expected, std::span<const std::uint8_t> mask,
                  std::span<const std::uint8_t> captured, BitDifferences& out);

// "bits 0-3, 17 differ: 5 of 32 under the mask" ("bit 17 differs: ..." for one bit; "... and 4
// more ranges differ: ..." beyond the listed ranges).
std::string describe_differences(const BitDifferences& differences);

// A part of a failed scan. Its vectors hold the part's first `kept_bits` bits (all of them up
// to max_kept_bits); `differences` covers the whole part. `captured` is the last try's; a scan
// made more than once keeps its first try's beside it.
struct MismatchPart {
    ScanPartKind kind = ScanPartKind::Data;
    std::uint32_t length = 0;  // 0: the scan had no such part
    bool compared = false;     // a part not compared has no bits kept
    std::uint32_t kept_bits = 0;
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> captured;
    BitDifferences differences;
    // What the first try captured, as `captured` holds the last's: empty unless the record
    // keeps a first try (ScanMismatch::first_kept) and the part is compared.
    std::vector<std::uint8_t> first_captured;
    BitDifferences first_differences;  // the first try's, over the whole part
    bool first_differs = false;        // the first try's bits under the mask are not the last's

    bool failed() const { return compared && differences.differing > 0; }
    bool bit(const std::vector<std::uint8_t>& v, std::uint32_t i) const { return jtag_vocabulary::bit_at(v.data(), i); }
};

// The most bits of one part whose values a record keeps.
inline constexpr std::uint32_t max_kept_bits = 65536;

// One scan that failed for good: an SDR after its last try, a SIR with a differing part, a
// failed XSVF compare.
struct ScanMismatch {
    std::uint64_t number = 0;  // 1, 2, ... within the pass, given by the log
    std::string location;      // the report's error line prefix ("Line  12  SDR       ")
    bool instruction = false;  // an instruction register scan (HIR/SIR/TIR), else data
    std::uint32_t tries = 1;
    bool first_kept = false;            // tried more than once: the parts keep the first try's bits too
    std::uint32_t report_lines = 0;     // the report lines it gave, the last one written just before
    std::array<MismatchPart, 3> parts;  // header, data, trailer
    std::string device;  // the chain device the compared bits belong to ("chain device 1"); empty: not known

    const MismatchPart& part(ScanPartKind kind) const { return parts[static_cast<int>(kind)]; }
    std::uint64_t differing_bits() const;
    // True when a compared part's first try differs from its last under the mask.
    bool first_differs() const;
};

// "header", "data" or "trailer".
std::string_view part_name(ScanPartKind kind);

// The explanation of a record: one line for each part that differs, the location first, the
// header and trailer named ("Line  12  SDR       header bits 0-3 differ: 4 of 8 under the mask"),
// and after it a line for the part's first try when that differs from the last
// ("Line  12  SDR       first try: bit 0 differs: 1 of 32 under the mask").
std::vector<std::string> explain_mismatch(const ScanMismatch& mismatch);

// The latest records of a pass, owned by the player that made them. Bounded: at most
// max_records records and max_bytes bytes of their bits; the oldest go first.
class MismatchLog {
public:
    static constexpr std::size_t max_records = 1000;
    static constexpr std::uint64_t max_bytes = 16u << 20;

    // Forgets every record (the start of a pass); numbers start again at 1.
    void clear();
    // The chain device that every later record's bits belong to; empty: not known.
    void set_device(std::string device) { device_ = std::move(device); }
    // A record to fill for a new mismatch that will keep `bytes` bytes of bits, numbered; the
    // oldest records are dropped to make room (their storage is reused).
    ScanMismatch& add(std::uint64_t bytes);
    // The record numbered `number`, or null when it was never made or has been dropped.
    const ScanMismatch* find(std::uint64_t number) const;
    std::size_t size() const { return records_.size(); }

private:
    static std::uint64_t bytes_of(const ScanMismatch& record);
    std::deque<ScanMismatch> records_;
    std::uint64_t next_number_ = 1;
    std::uint64_t bytes_ = 0;
    std::string device_;
};

// What a part's first try gave, for the explanation and the view: "bit 0 differs: 1 of 32 under
// the mask", or "32 under the mask, none differs" when it matched.
std::string describe_first_try(const MismatchPart& part);

// Where a player hands each record as it is made: the front end (run::Host).
// Called on the one thread that runs the pass.
class MismatchSink {
public:
    virtual ~MismatchSink() = default;
    // A scan failed for good: called once per record, right after the report lines it gave
    // (mismatch.report_lines of them, the last one just written). The record is the player's
    // and is valid during the call only; the player keeps the latest ones in its MismatchLog.
    // Optional: a sink with no use for it leaves this as it is.
    virtual void scan_mismatch(const ScanMismatch& mismatch) { static_cast<void>(mismatch); }
};

}  // namespace tapsmith::jtag
