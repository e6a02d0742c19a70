// One device of a chain as the target of a file written for that device alone: the chain's
// IR lengths, the chosen device, and the header and trailer that put every other device in
// BYPASS around it. Knows no file format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jtag/scan_record.hpp"

namespace tapsmith::jtag {

// The IR lengths of the chain's devices, from 0 nearest TDO.
struct ChainDescription {
    std::vector<std::uint32_t> ir_lengths;
};

// "8,10,6": one IR length (2 to 4096) per device, nearest TDO first, at most 64 devices and
// 4096 bits in all. Nothing, with `error` set, for anything else.
std::optional<ChainDescription> parse_chain_description(std::string_view text, std::string& error);
// "8,10,6"
std::string chain_description_text(const ChainDescription& chain);

// The bits around the target's scans. The header is shifted first and so ends in the devices
// nearer TDO (0 .. K-1), the trailer in those nearer TDI (K+1 ..): IR bits are ones (BYPASS),
// DR bits one 0 per BYPASS register.
struct ChainPadding {
    std::size_t target = 0;
    std::uint32_t header_ir = 0;
    std::uint32_t header_dr = 0;
    std::uint32_t trailer_ir = 0;
    std::uint32_t trailer_dr = 0;
};
ChainPadding chain_padding(const ChainDescription& chain, std::size_t target);

// Fills a header or trailer record with `length` bits of `ones` or zeros, shifted and not compared.
void fill_padding(ScanRecord& record, std::uint32_t length, bool ones);

}  // namespace tapsmith::jtag
