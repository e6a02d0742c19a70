// The bytes a USB-Blaster's CPLD takes from its FT245, as the public descriptions of the cable
// give them (the header comment of OpenOCD's usb_blaster driver, UrJTAG's cable notes): the
// driver writes them and the test engine obeys them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tapsmith::usbblaster::protocol {

// Bit-bang mode, one byte a pin setting (bit 7 clear): the levels of TCK, TMS and TDI while the
// outputs are enabled, and with `read` one byte back whose bit 0 is TDO as it is then.
inline constexpr std::uint8_t tck = 0x01;
inline constexpr std::uint8_t tms = 0x02;
inline constexpr std::uint8_t tdi = 0x10;
inline constexpr std::uint8_t output_enable = 0x20;
inline constexpr std::uint8_t read = 0x40;
// The TDO bit of a byte read back in bit-bang mode.
inline constexpr std::uint8_t tdo = 0x01;

// Byte-shift mode: a header with bit 7 set, `read` for the TDO bytes back, and in bits 0..5 a
// count of 1 to 63 bytes that follow; each is clocked out on TDI least significant bit first with
// TMS low (TCK must be low at the header), and with `read` one byte of the eight TDO bits comes
// back per byte, first bit in bit 0.
inline constexpr std::uint8_t byte_shift = 0x80;
inline constexpr std::uint8_t max_shift_bytes = 63;

// A byte-shift header and its bytes stay within one full-speed USB packet of the write.
inline constexpr std::size_t packet_size = 64;

// The TCK of byte-shift mode, fixed by the cable (its CPLD's clock).
inline constexpr std::uint32_t byte_shift_hz = 6000000;
// The most bytes a second the FT245 takes at full speed: bit-bang TCK is counted against it.
inline constexpr std::uint32_t ft245_bytes_per_second = 1000000;

}  // namespace tapsmith::usbblaster::protocol
