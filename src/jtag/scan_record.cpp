// Scan records: bit vectors as hex and the all-ones mask.
#include "jtag/scan_record.hpp"

#include <algorithm>

namespace tapsmith::jtag {

std::string vector_to_hex(std::uint32_t bits, std::span<const std::uint8_t> vector) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t bytes = std::min<std::size_t>(bytes_for_bits(bits), vector.size());
    std::string text(bytes * 2, '0');
    for (std::size_t k = 0; k < bytes; ++k) {
        const std::uint8_t byte = vector[bytes - 1 - k];
        text[2 * k] = digits[byte >> 4];
        text[2 * k + 1] = digits[byte & 0x0F];
    }
    return text;
}

void set_all_cares_mask(ScanRecord& record) {
    const std::size_t size = record.mask.size();
    const std::size_t whole = std::min<std::size_t>(record.length >> 3, size);
    const std::uint32_t rest = record.length & 7u;
    std::uint8_t* mask = record.mask.data();
    std::fill(mask, mask + whole, static_cast<std::uint8_t>(0xFF));
    if (rest != 0 && whole < size) mask[whole] = static_cast<std::uint8_t>((1u << rest) - 1u);
    record.used_bytes = std::max<std::uint32_t>(record.used_bytes, bytes_for_bits(record.length));
}

void clear_spare_captured_bits(ScanRecord& record) {
    const std::uint32_t rest = record.length & 7u;
    const std::size_t top = record.length >> 3;
    if (rest != 0 && top < record.captured.size())
        record.captured[top] = static_cast<std::uint8_t>(record.captured[top] & ((1u << rest) - 1u));
}

}  // namespace tapsmith::jtag
