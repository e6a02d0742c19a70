// IDCODE decoding: the fields of a 32-bit IEEE 1149.1 IDCODE and the maker's name from JEP106.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tapsmith::jtag {

struct DecodedIdcode {
    std::uint32_t version = 0;      // bits 31..28
    std::uint32_t part = 0;         // bits 27..12
    std::uint32_t bank = 1;         // JEP106 bank, 1 + the continuation count in bits 11..8
    std::uint32_t code = 0;         // JEP106 code in its bank, bits 7..1 (without the parity bit)
    std::string_view manufacturer;  // empty when the table does not know the code
};

DecodedIdcode decode_idcode(std::uint32_t idcode);

// The maker of JEP106 `code` (7 bits, without parity) in `bank` (1..16); empty when unknown.
std::string_view jep106_manufacturer(std::uint32_t bank, std::uint32_t code);

// "0x0150803F"
std::string idcode_hex(std::uint32_t idcode);

// "0x0150803F (Atmel, part 0x1508, version 0)": the IDCODE with what it says. An unknown maker
// is named by its bank and code ("JEP106 bank 3 code 0x12").
std::string describe_idcode(std::uint32_t idcode);

}  // namespace tapsmith::jtag
