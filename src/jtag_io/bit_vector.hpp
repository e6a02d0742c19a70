// Bit vectors as Tapsmith and its driver libraries pass them: eight bits to a byte, bit 0 of
// byte 0 first.
#pragma once

#include <cstdint>
#include <cstring>

namespace tapsmith::jtag_vocabulary {

inline bool bit_at(const std::uint8_t* bits, std::uint64_t index) { return (bits[index / 8] >> (index % 8) & 1) != 0; }

// Stores `value` at bit `index`, leaving the other bits of its byte as they were.
inline void put_bit(std::uint8_t* bits, std::uint64_t index, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (index % 8));
    bits[index / 8] = static_cast<std::uint8_t>(value ? bits[index / 8] | mask : bits[index / 8] & ~mask);
}

// Copies `count` bits from bit `from` of `source` to bit `at` of `target`, whole bytes at once
// where both start on a byte; the other bits of `target` are left as they were.
inline void copy_bits(std::uint8_t* target, std::uint64_t at, const std::uint8_t* source, std::uint64_t from,
                      std::uint64_t count) {
    if (at % 8 == 0 && from % 8 == 0) {
        const std::uint64_t bytes = count / 8;
        if (bytes > 0) std::memcpy(target + at / 8, source + from / 8, bytes);
        at += bytes * 8;
        from += bytes * 8;
        count -= bytes * 8;
    }
    for (std::uint64_t i = 0; i < count; ++i) put_bit(target, at + i, bit_at(source, from + i));
}

}  // namespace tapsmith::jtag_vocabulary
