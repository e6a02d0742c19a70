// One device of a chain as the target of a file written for that device alone: the chain's
// IR lengths, the chosen device, and the header and trailer that put every other device in
// BYPASS around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jtag/scan_record.hpp"
#include "jtag/statement_heads.hpp"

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

// The first HIR, HDR, TIR or TDR statement of an SVF text with a length other than 0, as
// "HIR 8" with its line, or nothing. Comments ('!' and '//' to the end of the line) are
// passed over. Fed piece by piece.
class OwnPaddingFinder {
public:
    void feed(std::string_view text);
    // After the last piece.
    std::optional<std::string> found();

private:
    void end_statement();
    // only the keyword and the length matter: the head of each statement is enough
    StatementHeads heads_{64};
    std::optional<std::string> found_;
};

// Reads the file at `path` through OwnPaddingFinder; nothing when it cannot be read.
std::optional<std::string> find_own_padding(const std::string& path);

}  // namespace tapsmith::jtag
