// Bit vectors as the driver interface passes them: eight bits to a byte, bit 0 of byte 0 first.
#pragma once

#include <cstdint>

namespace tapsmith::driver_kit {

inline bool bit_at(const std::uint8_t* bits, std::uint32_t index) { return (bits[index / 8] >> (index % 8) & 1) != 0; }

// Stores `value` at bit `index`, leaving the other bits of its byte as they were.
inline void put_bit(std::uint8_t* bits, std::uint32_t index, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (index % 8));
    bits[index / 8] = static_cast<std::uint8_t>(value ? bits[index / 8] | mask : bits[index / 8] & ~mask);
}

}  // namespace tapsmith::driver_kit
