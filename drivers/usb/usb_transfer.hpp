// Whole transfers over the FtdiUsb seam for the links of the FTDI chips' drivers: a write that
// libftdi may take in parts, and a read that takes the short reads a chip hands back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftdi_usb.hpp"

namespace tapsmith::usb {

// Writes `size` bytes in writes of at most `max_write`. Empty when all went out, else why
// ("USB error while writing: ...").
std::string usb_write_all(FtdiUsb& usb, const std::uint8_t* data, std::size_t size, std::size_t max_write);

// Reads exactly `size` bytes, taking short reads, and gives up when `deadline_ms` pass without
// them. Empty when all came, else why ("USB error while reading: ...", "no answer from the
// `who` within 2000 ms (3 of 8 bytes)").
std::string usb_read_exactly(FtdiUsb& usb, std::uint8_t* data, std::size_t size, std::uint64_t deadline_ms,
                             std::string_view who);

}  // namespace tapsmith::usb
