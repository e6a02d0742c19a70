// IDCODE fields and the JEP106 table of makers.
#include "chain/idcode.hpp"

#include <array>
#include <cstdio>

namespace tapsmith::jtag {

namespace {

struct Jep106Entry {
    std::uint8_t bank;
    std::uint8_t code;  // without the parity bit, as an IDCODE carries it
    std::string_view name;
};

// A selection of JEDEC JEP106 ("Standard Manufacturer's Identification Code", JEDEC Solid State
// Technology Association, revision JEP106BJ): the makers of programmable logic, processors and
// memories met on JTAG chains. The codes are the JEP106 bytes without their odd-parity bit 7.
// A maker missing here is shown by its bank and code.
constexpr std::array jep106_table{
    Jep106Entry{1, 0x01, "AMD"},
    Jep106Entry{1, 0x04, "Fujitsu"},
    Jep106Entry{1, 0x07, "Hitachi"},
    Jep106Entry{1, 0x09, "Intel"},
    Jep106Entry{1, 0x0E, "Motorola (Freescale)"},
    Jep106Entry{1, 0x15, "Philips (NXP)"},
    Jep106Entry{1, 0x17, "Texas Instruments"},
    Jep106Entry{1, 0x1F, "Atmel"},
    Jep106Entry{1, 0x20, "STMicroelectronics"},
    Jep106Entry{1, 0x21, "Lattice Semiconductor"},
    Jep106Entry{1, 0x29, "Microchip Technology"},
    Jep106Entry{1, 0x2C, "Micron Technology"},
    Jep106Entry{1, 0x34, "Cypress Semiconductor"},
    Jep106Entry{1, 0x49, "Xilinx"},
    Jep106Entry{1, 0x4E, "Samsung"},
    Jep106Entry{1, 0x6E, "Altera (Intel)"},
    Jep106Entry{2, 0x67, "Actel (Microsemi)"},
    Jep106Entry{5, 0x3B, "ARM"},
};

}  // namespace

std::string_view jep106_manufacturer(std::uint32_t bank, std::uint32_t code) {
    for (const Jep106Entry& e : jep106_table)
        if (e.bank == bank && e.code == code) return e.name;
    return {};
}

DecodedIdcode decode_idcode(std::uint32_t idcode) {
    DecodedIdcode d;
    d.version = idcode >> 28;
    d.part = (idcode >> 12) & 0xFFFF;
    d.bank = ((idcode >> 8) & 0xF) + 1;
    d.code = (idcode >> 1) & 0x7F;
    d.manufacturer = jep106_manufacturer(d.bank, d.code);
    return d;
}

std::string idcode_hex(std::uint32_t idcode) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", idcode);
    return text;
}

std::string describe_idcode(std::uint32_t idcode) {
    const DecodedIdcode d = decode_idcode(idcode);
    char fields[96];
    if (d.manufacturer.empty())
        std::snprintf(fields, sizeof fields, "JEP106 bank %u code 0x%02X, part 0x%04X, version %u", d.bank, d.code,
                      d.part, d.version);
    else
        std::snprintf(fields, sizeof fields, "%.*s, part 0x%04X, version %u", static_cast<int>(d.manufacturer.size()),
                      d.manufacturer.data(), d.part, d.version);
    return idcode_hex(idcode) + " (" + fields + ")";
}

}  // namespace tapsmith::jtag
