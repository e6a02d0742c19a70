// The MPSSE command bytes the driver sends and the test engine obeys, as FTDI's application
// note AN_108 ("Command Processor for MPSSE and MCU Host Bus Emulation Modes") gives them.
#pragma once

#include <cstdint>

namespace tapsmith::ftdi::mpsse {

// Data shifts, least significant bit first, TDI/TMS out on the falling TCK edge and TDO in on the
// rising one (as JTAG samples): byte commands take a 16-bit length less one, bit commands a
// length of 1 to 8 less one.
inline constexpr std::uint8_t bytes_out = 0x19;
inline constexpr std::uint8_t bits_out = 0x1b;
inline constexpr std::uint8_t bytes_in = 0x28;
inline constexpr std::uint8_t bits_in = 0x2a;
inline constexpr std::uint8_t bytes_inout = 0x39;
inline constexpr std::uint8_t bits_inout = 0x3b;
// TMS: a length of 1 to 7 less one, then a byte whose bits 0..6 are the TMS of each cycle and
// whose bit 7 is held on TDI. With the read, the TDO bit of the last cycle arrives in bit 7.
inline constexpr std::uint8_t tms_out = 0x4b;
inline constexpr std::uint8_t tms_inout = 0x6b;
// GPIO: value then direction (1 output) of the low byte (ADBUS) and the high byte (ACBUS).
inline constexpr std::uint8_t set_low = 0x80;
inline constexpr std::uint8_t read_low = 0x81;
inline constexpr std::uint8_t set_high = 0x82;
inline constexpr std::uint8_t read_high = 0x83;
inline constexpr std::uint8_t loopback_on = 0x84;
inline constexpr std::uint8_t loopback_off = 0x85;
// TCK divisor, 16 bits, low byte first.
inline constexpr std::uint8_t set_divisor = 0x86;
inline constexpr std::uint8_t send_immediate = 0x87;
// H-type chips only.
inline constexpr std::uint8_t divide_by_5_off = 0x8a;
inline constexpr std::uint8_t divide_by_5_on = 0x8b;
inline constexpr std::uint8_t three_phase_on = 0x8c;
inline constexpr std::uint8_t three_phase_off = 0x8d;
inline constexpr std::uint8_t clock_bits = 0x8e;   // 1 to 8 cycles (length less one), no data
inline constexpr std::uint8_t clock_bytes = 0x8f;  // 8 to 524288 cycles (16-bit count of eights less one)
inline constexpr std::uint8_t adaptive_on = 0x96;
inline constexpr std::uint8_t adaptive_off = 0x97;
// The chip's answer to a command it does not know, followed by that command.
inline constexpr std::uint8_t bad_command = 0xfa;

// The JTAG pins of the low byte.
inline constexpr std::uint8_t pin_tck = 0x01;
inline constexpr std::uint8_t pin_tdi = 0x02;
inline constexpr std::uint8_t pin_tdo = 0x04;
inline constexpr std::uint8_t pin_tms = 0x08;

// Longest data command: 65536 bytes; the most TMS cycles the driver puts in one TMS command.
inline constexpr std::uint32_t max_command_bytes = 65536;
inline constexpr std::uint32_t max_tms_bits = 6;
// With divide-by-5 off the clock is 60 MHz and TCK = 30 MHz / (divisor + 1).
inline constexpr std::uint32_t base_clock_hz = 30000000;

}  // namespace tapsmith::ftdi::mpsse
