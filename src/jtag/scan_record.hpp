// Scan records: the length, bit vectors and mode of one part of a scan (a header, the data or a
// trailer of an instruction or data register scan).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "jtag/zeroed_bytes.hpp"
#include "jtag_io/jtag_vocabulary.h"

namespace tapsmith::jtag {

inline constexpr std::uint32_t header_vector_capacity = 1001;
inline constexpr std::uint32_t max_header_bits = 8000;
inline constexpr std::uint32_t data_vector_capacity = 261121;
inline constexpr std::uint32_t max_data_bits = 2'088'960;
inline constexpr std::uint32_t hex_digit_capacity = 522'244;
inline constexpr std::uint32_t direct_scan_limit = jtag_vocabulary::scan_piece_bits;

enum class ScanMode : std::uint8_t {
    scan_out_only = 0,    // tdi is shifted; nothing is captured or compared
    scan_io_compare = 1,  // tdi is shifted, TDO captured and compared with tdo under mask
    inactive = 2,         // length 0; a header or trailer in this mode takes no part
};

// Bit vectors are packed eight bits a byte, little-endian: bit 0 of byte 0 is the least
// significant bit of the SVF hex value and the first bit shifted. Every vector of a record
// has the record's capacity, allocated when the record is made and grown only by reserve().
// `used_bytes`
// bounds the bytes the player has written into tdi, tdo, mask and smask (all beyond are 0);
// it only grows, and spares the reset at the start of a pass from clearing untouched memory.
struct ScanRecord {
    explicit ScanRecord(std::uint32_t vector_capacity)
        : tdi(vector_capacity), tdo(vector_capacity), captured(vector_capacity), mask(vector_capacity),
          smask(vector_capacity) {}

    std::uint32_t capacity() const { return static_cast<std::uint32_t>(tdi.size()); }
    // Grows every vector to hold `bytes` bytes, keeping what was written (what was captured
    // belongs to the last scan only); throws std::bad_alloc.
    void reserve(std::uint32_t bytes) {
        for (ZeroedBytes* v : {&tdi, &tdo, &mask, &smask}) v->grow(bytes, used_bytes);
        captured.grow(bytes, 0);
    }
    // The bytes reserve(bytes) would take beyond what the record holds now.
    std::uint64_t growth_for(std::uint32_t bytes) const { return bytes > capacity() ? 5ull * (bytes - capacity()) : 0; }

    std::uint32_t length = 0;
    ZeroedBytes tdi;
    ZeroedBytes tdo;
    ZeroedBytes captured;
    ZeroedBytes mask;
    ZeroedBytes smask;
    ScanMode mode = ScanMode::inactive;
    std::uint32_t used_bytes = 0;
};

// n / 8 rounded up.
constexpr std::uint32_t bytes_for_bits(std::uint32_t bits) { return (bits >> 3) + ((bits & 7u) != 0 ? 1u : 0u); }

// Sets the mask to all ones over the record's length and the bits above the length in its
// top byte to 0; bytes beyond stay. Called when a statement changes its record's length,
// before its fields are read: without a MASK every bit of the new length is compared, and a
// MASK in the statement overwrites it.
void set_all_cares_mask(ScanRecord& record);

// Clears the bits above the length in the top byte of `captured`. A driver writes only the bits
// it shifts, so without this what an earlier, longer scan captured there would read as part of
// this scan's value; the comparison takes whole bytes but only under the mask.
void clear_spare_captured_bits(ScanRecord& record);

// Upper-case hex of the first bytes_for_bits(bits) bytes, most significant byte first.
std::string vector_to_hex(std::uint32_t bits, std::span<const std::uint8_t> vector);

}  // namespace tapsmith::jtag
