// The chain description and the padding around the target device.
#include "chain/chain_target.hpp"

#include <charconv>
#include <cstring>

#include "chain/chain_detect.hpp"

namespace tapsmith::jtag {

std::optional<ChainDescription> parse_chain_description(std::string_view text, std::string& error) {
    ChainDescription chain;
    std::uint32_t total = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        std::uint32_t length = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), length);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size() || length < 2 ||
            length > max_chain_ir_bits) {
            error = "a chain is IR lengths of 2 to 4096 bits separated by commas, nearest TDO first";
            return std::nullopt;
        }
        chain.ir_lengths.push_back(length);
        total += length;
        if (chain.ir_lengths.size() > max_chain_devices || total > max_chain_ir_bits) {
            error = "a chain has at most 64 devices and 4096 IR bits";
            return std::nullopt;
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return chain;
}

std::string chain_description_text(const ChainDescription& chain) {
    std::string out;
    for (std::uint32_t length : chain.ir_lengths) out += (out.empty() ? "" : ",") + std::to_string(length);
    return out;
}

ChainPadding chain_padding(const ChainDescription& chain, std::size_t target) {
    ChainPadding p;
    p.target = target;
    for (std::size_t k = 0; k < chain.ir_lengths.size(); ++k) {
        if (k < target) {
            p.header_ir += chain.ir_lengths[k];
            ++p.header_dr;
        } else if (k > target) {
            p.trailer_ir += chain.ir_lengths[k];
            ++p.trailer_dr;
        }
    }
    return p;
}

void fill_padding(ScanRecord& record, std::uint32_t length, bool ones) {
    const std::uint32_t bytes = bytes_for_bits(length);
    record.length = length;
    record.mode = length == 0 ? ScanMode::inactive : ScanMode::scan_out_only;
    std::memset(record.tdi.data(), ones ? 0xFF : 0x00, bytes);
    if ((length & 7) != 0) record.tdi[bytes - 1] &= static_cast<std::uint8_t>((1u << (length & 7)) - 1);
    std::memset(record.mask.data(), 0, bytes);
    record.used_bytes = std::max(record.used_bytes, bytes);
}

}  // namespace tapsmith::jtag
