// Short bit vectors of the driver interface (bit 0 of byte 0 first) to and from numbers, for
// the tests that drive a driver's entry points directly.
#pragma once

#include <cstdint>
#include <vector>

namespace tapsmith::testing {

using Bits = std::vector<std::uint8_t>;

// The low `count` bits of `value` (at most 64) as a vector.
inline Bits bits_of(std::uint64_t value, std::uint32_t count) {
    Bits b((count + 7) / 8, 0);
    for (std::uint32_t i = 0; i < count && i < 64; ++i)
        if ((value >> i & 1) != 0) b[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    return b;
}

// The first `count` bits of `b` (at most 64) as a number.
inline std::uint64_t value_of(const Bits& b, std::uint32_t count) {
    std::uint64_t v = 0;
    for (std::uint32_t i = 0; i < count && i < 64; ++i)
        if ((b[i / 8] >> (i % 8) & 1) != 0) v |= std::uint64_t{1} << i;
    return v;
}

}  // namespace tapsmith::testing
