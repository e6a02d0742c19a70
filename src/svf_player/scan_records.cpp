// Scan records and vector fields: HDR, HIR, TDR and TIR, the field list of a scan statement,
// and the hex values in both directions.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "svf_player/name_lookup.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

// What a character means inside a parenthesised hex value: 0 to 15 is a digit's value.
enum HexCharKind : std::uint8_t {
    hex_blank = 16,        // blank, tab, CR and "(": skipped
    hex_line_feed = 17,    // skipped and counted
    hex_close = 18,        // ")": the value ends
    hex_invalid = 19,
};

constexpr std::array<std::uint8_t, 256> make_hex_char_kinds() {
    std::array<std::uint8_t, 256> table{};
    table.fill(hex_invalid);
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    // the reader upper-cases the value: no other lower-case letter becomes a digit
    for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (unsigned char c : {' ', '\t', '\r', '('}) table[c] = hex_blank;
    table['\n'] = hex_line_feed;
    table[')'] = hex_close;
    return table;
}
constexpr std::array<std::uint8_t, 256> hex_char_kinds = make_hex_char_kinds();

constexpr std::string_view too_many_digits = "SCAN DATA too long";

// Long values are unbroken runs of digits: most of a value is read sixteen bytes at a time
// and packed eight digits at a time, in a 64-bit word loaded little-endian (the first byte
// lowest).
constexpr bool word_at_a_time = std::endian::native == std::endian::little;
using Lanes = std::uint8_t __attribute__((vector_size(16)));

// Writes the values of the sixteen bytes at `text` to `values` when each of them is a hex
// digit of either case; false (and `values` untouched) otherwise.
bool sixteen_digit_values(const std::uint8_t* text, std::uint8_t* values) {
    Lanes bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    const Lanes decimal = bytes - '0';
    const Lanes letter = (bytes | 0x20) - 'a';
    const auto is_decimal = std::bit_cast<Lanes>(decimal < 10);
    const auto is_letter = std::bit_cast<Lanes>(letter < 6);
    const auto valid = std::bit_cast<std::array<std::uint64_t, 2>>(is_decimal | is_letter);
    if ((valid[0] & valid[1]) != ~std::uint64_t{0}) return false;
    const Lanes digits = (decimal & is_decimal) | ((letter + 10) & is_letter);
    std::memcpy(values, &digits, sizeof digits);
    return true;
}

// Eight digit values (the first lowest) to four bytes, each pair's first digit the high half,
// the first pair lowest.
std::uint32_t pack_digit_pairs(std::uint64_t digits) {
    std::uint64_t pairs = ((digits << 4) | (digits >> 8)) & 0x00FF00FF00FF00FFull;
    pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(pairs | (pairs >> 16));
}

// Clears the bytes of `vector` that the player may have written.
void clear_used(FixedBytes& vector, std::uint32_t used_bytes) {
    std::fill(vector.data(), vector.data() + std::min<std::size_t>(used_bytes, vector.size()),
              static_cast<std::uint8_t>(0));
}

}  // namespace

std::string_view scan_mode_log_text(ScanMode mode) {
    switch (mode) {
    case ScanMode::scan_out_only: return "  SCAN OUT ONLY, NO COMPARE";
    case ScanMode::scan_io_compare: return "  SCAN I/O, COMPARE";
    case ScanMode::inactive: return "  INACTIVE";
    }
    return {};
}

std::optional<std::uint8_t> lookup_scan_field(std::string_view token) {
    static constexpr std::array<std::string_view, 4> fields = {"TDI", "TDO", "MASK", "SMASK"};
    if (const auto index = find_name(token, fields)) return static_cast<std::uint8_t>(*index);
    return std::nullopt;
}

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

bool Player::read_hex_digits() {
    PlayerState& s = state_;
    SourceFile& source = s.source_file;
    std::uint8_t* const digits = hex_digits_.data();
    const std::size_t capacity = hex_digits_.size();
    std::uint32_t count = 0;
    bool overflow = false;
    bool closed = false;
    bool invalid = false;
    std::uint32_t lines = 0;  // kept apart: stores through `digits` could alias a member
    // Takes one byte of the value; false when the value ends there (")" or an invalid byte).
    const auto take = [&](std::uint8_t kind) {
        if (kind < 16) {
            if (count < capacity) digits[count++] = kind;
            else overflow = true;  // read on to the ")" so that the statement stays in step
            return true;
        }
        if (kind == hex_line_feed) ++lines;
        else if (kind == hex_close) closed = true;
        else if (kind == hex_invalid) invalid = true;
        return kind < hex_close;
    };
    // The "(" that ended the field keyword is already gone; a "(" is skipped wherever it
    // stands. The value may span lines and does not stop at ";".
    while (!s.source_eof) {
        // Most bytes are taken straight from the buffer; the last buffered one goes through
        // read_char, which notices the end of the file.
        const std::uint8_t* p = source.cursor();
        const std::uint8_t* const end = source.run_end();
        bool going = true;
        while (going && p < end) {
            if constexpr (word_at_a_time) {
                if (end - p >= 16 && capacity - count >= 16 && sixteen_digit_values(p, digits + count)) {
                    count += 16;
                    p += 16;
                    continue;
                }
            }
            going = take(hex_char_kinds[*p++]);
        }
        source.advance_to(p);
        if (!going) break;
        std::uint8_t ch = 0;
        read_char(ch);
        if (!take(hex_char_kinds[ch])) break;
    }
    hex_digit_count_ = count;
    s.line_number += lines;
    if (invalid) {
        report_error(1, "Invalid SCAN DATA");
        return false;
    }
    if (!closed) {
        report_error(1, "Invalid SCAN CHAIN specified, no \")\" found");
        return false;
    }
    if (overflow) {
        report_error(1, too_many_digits);
        return false;
    }
    return true;
}

void Player::parse_hex_vector(ScanRecord& record, FixedBytes& vector) {
    if (!read_hex_digits()) return;
    const std::uint32_t n = hex_digit_count_;
    const std::size_t bytes_given = (static_cast<std::size_t>(n) + 1) / 2;
    if (bytes_given > vector.size()) {
        report_error(1, too_many_digits);
        return;
    }
    const std::uint8_t* const d = hex_digits_.data();
    std::uint8_t* const out = vector.data();
    // Digits are taken from the right: the rightmost pair is byte 0, and a lone leftmost digit
    // makes the top byte.
    std::uint32_t right = n;
    std::size_t i = 0;
    if constexpr (word_at_a_time) {
        for (; right >= 8; right -= 8, i += 4) {
            std::uint64_t word = 0;
            std::memcpy(&word, d + right - 8, 8);
            const std::uint32_t bytes = __builtin_bswap32(pack_digit_pairs(word));
            std::memcpy(out + i, &bytes, 4);
        }
    }
    for (; right >= 2; right -= 2) out[i++] = static_cast<std::uint8_t>((d[right - 2] << 4) | d[right - 1]);
    if (right == 1) out[i++] = d[0];
    // Digits beyond the length stay; bytes of the length that no digit reached become 0.
    const std::size_t end = std::min<std::size_t>(bytes_for_bits(record.length), vector.size());
    if (bytes_given < end) std::fill(out + bytes_given, out + end, static_cast<std::uint8_t>(0));
    record.used_bytes = static_cast<std::uint32_t>(std::max<std::size_t>({record.used_bytes, bytes_given, end}));
}

void Player::scan_field_list(ScanRecord& record) {
    PlayerState& s = state_;
    while (!s.statement_ended) {
        // At the end of the source read_token leaves the token as it was; a stale field
        // keyword must not be read a second time.
        field_token_.clear();
        read_token(field_token_);
        const auto field = lookup_scan_field(field_token_);
        if (!field) continue;  // stray words between fields are passed over
        switch (*field) {
        case 0: parse_hex_vector(record, record.tdi); break;
        case 1:
            parse_hex_vector(record, record.tdo);
            if (record.length > 0) record.mode = ScanMode::scan_io_compare;
            break;
        case 2: parse_hex_vector(record, record.mask); break;
        default: parse_hex_vector(record, record.smask); break;
        }
    }
}

void Player::do_header_trailer(ScanRecord& record, std::string_view name) {
    std::uint32_t length = 0;
    if (!read_number(length)) {
        report_error(1, "Invalid LENGTH specified");
        return;
    }
    if (length > max_header_bits) {
        // The record keeps its previous length and mode, so it is never used above 8000 bits.
        report_error(1, "Header too large");
        return;
    }
    const std::uint32_t previous_length = record.length;
    record.length = length;
    record.mode = length == 0 ? ScanMode::inactive : ScanMode::scan_out_only;
    // A new length without a MASK compares every bit; a MASK in the statement overwrites this.
    if (length != previous_length) set_all_cares_mask(record);
    scan_field_list(record);

    if (state_.logging_enabled) {
        LogFile& log = state_.log_file;
        log.write(name);
        log.write("  length: ");
        log.write_number(record.length);
        log.write(scan_mode_log_text(record.mode));
        log.line_end();
    }
}

void Player::reset_scan_records() {
    PlayerState& s = state_;
    for (ScanRecord* record : {&s.hdr_record, &s.hir_record, &s.tdr_record, &s.tir_record,
                               &s.sdr_record, &s.sir_record}) {
        record->length = 0;
        record->mode = ScanMode::inactive;
        clear_used(record->tdo, record->used_bytes);
        clear_used(record->mask, record->used_bytes);
        clear_used(record->smask, record->used_bytes);
    }
    clear_used(s.hdr_record.tdi, s.hdr_record.used_bytes);
    clear_used(s.sdr_record.tdi, s.sdr_record.used_bytes);
}

}  // namespace tapsmith::svf
