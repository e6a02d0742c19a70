// The CMSIS-DAP command set as far as a JTAG player uses it, and the TCP framing of the
// protocol, shared by the driver and the simulation server's command processor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tapsmith::cmsis_dap {

// Command identifiers. A probe answers a command it does not know with the single byte
// 0xFF instead of repeating the identifier.
inline constexpr std::uint8_t dap_info = 0x00;
inline constexpr std::uint8_t dap_host_status = 0x01;
inline constexpr std::uint8_t dap_connect = 0x02;
inline constexpr std::uint8_t dap_disconnect = 0x03;
inline constexpr std::uint8_t dap_delay = 0x09;
inline constexpr std::uint8_t dap_swj_pins = 0x10;
inline constexpr std::uint8_t dap_swj_clock = 0x11;
inline constexpr std::uint8_t dap_swj_sequence = 0x12;
inline constexpr std::uint8_t dap_jtag_sequence = 0x14;
inline constexpr std::uint8_t dap_invalid = 0xFF;

// Response status bytes.
inline constexpr std::uint8_t dap_ok = 0x00;
inline constexpr std::uint8_t dap_error = 0xFF;

// DAP_Info identifiers: strings, then the capabilities byte, the packet count (byte) and the
// packet size (short, low byte first).
inline constexpr std::uint8_t info_vendor = 0x01;
inline constexpr std::uint8_t info_product = 0x02;
inline constexpr std::uint8_t info_serial = 0x03;
inline constexpr std::uint8_t info_protocol_version = 0x04;
inline constexpr std::uint8_t info_firmware_version = 0x09;
inline constexpr std::uint8_t info_capabilities = 0xF0;
inline constexpr std::uint8_t info_packet_count = 0xFE;
inline constexpr std::uint8_t info_packet_size = 0xFF;
inline constexpr std::uint8_t capability_swd = 0x01;
inline constexpr std::uint8_t capability_jtag = 0x02;

// DAP_Connect ports: the answer names the port connected, 0 when the probe could not.
inline constexpr std::uint8_t port_default = 0;
inline constexpr std::uint8_t port_swd = 1;
inline constexpr std::uint8_t port_jtag = 2;

// DAP_SWJ_Pins bits, in the output, select and input bytes.
inline constexpr std::uint8_t pin_tck = 0x01;
inline constexpr std::uint8_t pin_tms = 0x02;
inline constexpr std::uint8_t pin_tdi = 0x04;
inline constexpr std::uint8_t pin_tdo = 0x08;
inline constexpr std::uint8_t pin_ntrst = 0x20;
inline constexpr std::uint8_t pin_nreset = 0x80;

// DAP_JTAG_Sequence: the command byte, a count of sequences (at most 255), then per sequence
// an info byte (bits 0..5 the TCK cycles, 1..64 with 64 written as 0; bit 6 the TMS held for
// all of them; bit 7 capture TDO) and the TDI bits, one a cycle, least significant first,
// padded to a byte. The answer is the command byte, a status and the captured TDO bits of each
// capturing sequence, padded to a byte each.
inline constexpr std::uint32_t max_sequence_cycles = 64;
inline constexpr std::uint32_t max_sequences = 255;
inline constexpr std::uint8_t sequence_tms = 0x40;
inline constexpr std::uint8_t sequence_capture = 0x80;
inline constexpr std::uint8_t sequence_cycles_mask = 0x3F;

// Packet sizes: at least 64 bytes (a full-speed HID report), at most 64 KiB - 1 as DAP_Info
// can tell; probes have at most 255 packets in flight.
inline constexpr std::size_t min_packet_size = 64;
inline constexpr std::size_t hid_report_size = 64;

// The name of a command the driver sends, for messages.
inline const char* command_name(std::uint8_t command) {
    switch (command) {
    case dap_info: return "DAP_Info";
    case dap_connect: return "DAP_Connect";
    case dap_disconnect: return "DAP_Disconnect";
    case dap_swj_pins: return "DAP_SWJ_Pins";
    case dap_swj_clock: return "DAP_SWJ_Clock";
    case dap_jtag_sequence: return "DAP_JTAG_Sequence";
    default: return "a command";
    }
}

// CMSIS-DAP over TCP: every packet, request or response, follows an 8-byte header: the
// signature 0x00504144 ("DAP" and a zero byte, little-endian), the payload's length as a
// 16-bit little-endian number, the type (1 request, 2 response) and a reserved zero byte.
inline constexpr std::size_t tcp_header_size = 8;
inline constexpr std::uint32_t tcp_signature = 0x00504144;
inline constexpr std::uint8_t tcp_request = 0x01;
inline constexpr std::uint8_t tcp_response = 0x02;

// Writes the header of a payload of `length` bytes of `type` to `header`.
inline void put_tcp_header(std::uint8_t* header, std::uint16_t length, std::uint8_t type) {
    header[0] = static_cast<std::uint8_t>(tcp_signature & 0xff);
    header[1] = static_cast<std::uint8_t>(tcp_signature >> 8 & 0xff);
    header[2] = static_cast<std::uint8_t>(tcp_signature >> 16 & 0xff);
    header[3] = static_cast<std::uint8_t>(tcp_signature >> 24 & 0xff);
    header[4] = static_cast<std::uint8_t>(length & 0xff);
    header[5] = static_cast<std::uint8_t>(length >> 8);
    header[6] = type;
    header[7] = 0;
}

// The signature of a received header.
inline std::uint32_t tcp_header_signature(const std::uint8_t* header) {
    return header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
}

inline std::uint16_t tcp_header_length(const std::uint8_t* header) {
    return static_cast<std::uint16_t>(header[4] | header[5] << 8);
}

}  // namespace tapsmith::cmsis_dap
