// Capture: where TDO bits go that a link gets back only later, for the links that hold their
// cycles and send them in batches.
#pragma once

#include <cstdint>

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::driver_kit {

// `count` TDO bits, from bit `from` of what comes back (an answer, the bytes read back, the
// cycles held), go to bit `index` of `tdo`.
struct Capture {
    std::uint8_t* tdo;
    std::uint32_t index;
    std::uint32_t from;
    std::uint32_t count;
};

// Puts the bits of `capture` in place from `answer`, the other bits of `tdo` left as they were.
inline void place(const Capture& capture, const std::uint8_t* answer) {
    jtag_vocabulary::copy_bits(capture.tdo, capture.index, answer, capture.from, capture.count);
}

}  // namespace tapsmith::driver_kit
