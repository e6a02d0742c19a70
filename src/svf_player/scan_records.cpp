// Scan records and vector fields: HDR, HIR, TDR and TIR, the field list of a scan statement,
// and hex values into vectors.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "svf_player/name_lookup.hpp"
#include "svf_player/player.hpp"
#include "svf_player/scan_fields.hpp"

namespace tapsmith::svf {

namespace {

constexpr std::string_view too_many_digits = "SCAN DATA too long";

constexpr std::array<ScanField, 4> scan_fields = {{
    {"TDI", &ScanRecord::tdi, false},
    {"TDO", &ScanRecord::tdo, true},
    {"MASK", &ScanRecord::mask, false},
    {"SMASK", &ScanRecord::smask, false},
}};

// Long values are packed eight digits at a time, in a 64-bit word loaded little-endian (the
// first digit lowest).
constexpr bool word_at_a_time = std::endian::native == std::endian::little;
// Eight digit values (the first lowest) to four bytes, each pair's first digit the high half,
// the first pair lowest.
std::uint32_t pack_digit_pairs(std::uint64_t digits) {
    std::uint64_t pairs = ((digits << 4) | (digits >> 8)) & 0x00FF00FF00FF00FFull;
    pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(pairs | (pairs >> 16));
}

// Clears the bytes of `vector` that the player may have written.
void clear_used(jtag::ZeroedBytes& vector, std::uint32_t used_bytes) {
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

const ScanField* find_scan_field(std::string_view token) { return find_keyword(token, scan_fields); }

void Player::parse_hex_vector(ScanRecord& record, jtag::ZeroedBytes& vector) {
    switch (reader_.read_hex_digits()) {
    case HexValue::Read: break;
    case HexValue::Invalid: report_error("Invalid SCAN DATA"); return;
    case HexValue::Unclosed: report_error("Invalid SCAN CHAIN specified, no \")\" found"); return;
    case HexValue::TooLong: report_error(too_many_digits); return;
    }
    const std::span<const std::uint8_t> digits = reader_.digits();
    const auto n = static_cast<std::uint32_t>(digits.size());
    const std::size_t bytes_given = (static_cast<std::size_t>(n) + 1) / 2;
    if (bytes_given > vector.size()) {
        report_error(too_many_digits);
        return;
    }
    const std::uint8_t* const d = digits.data();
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
    while (!reader_.statement_ended()) {
        // At the end of the source read_token leaves the token as it was; a stale field
        // keyword must not be read a second time.
        field_token_.clear();
        reader_.read_token(field_token_);
        const ScanField* field = find_scan_field(field_token_);
        if (field == nullptr) continue;  // stray words between fields are passed over
        parse_hex_vector(record, record.*field->vector);
        if (field->compares && record.length > 0) record.mode = ScanMode::scan_io_compare;
    }
}

void Player::do_header_trailer(ScanRecord& record, std::string_view name) {
    std::uint32_t length = 0;
    if (!reader_.read_length(length, full_svf_)) {
        report_error("Invalid LENGTH specified", full_svf_ ? AfterError::SkipStatement : AfterError::ReadOn);
        return;
    }
    if (full_svf_) {
        if (!make_room(record, length)) return;
    } else if (length > jtag::max_header_bits) {
        // The record keeps its previous length and mode, so it is never used above 8000 bits.
        if (length <= jtag::max_data_bits) statistics_.full_svf_would_play = true;
        report_error("Header too large");
        return;
    }
    const std::uint32_t previous_length = record.length;
    record.length = length;
    record.mode = length == 0 ? ScanMode::inactive : ScanMode::scan_out_only;
    // A new length without a MASK compares every bit; a MASK in the statement overwrites this.
    if (length != previous_length) set_all_cares_mask(record);
    scan_field_list(record);
    if (chain_padding_ != nullptr) {
        if (record.length != 0)
            report_error(std::string(name) + " " + std::to_string(record.length) +
                         ": the file sets its own header or trailer while a chain device is chosen");
        apply_chain_padding();
    }

    if (logging_enabled_) {
        run::LogFile& log = log_;
        log.write(name);
        log.write("  length: ");
        log.write_number(record.length);
        log.write(scan_mode_log_text(record.mode));
        log.line_end();
    }
}

void Player::reset_scan_records() {
    ScanRecords& r = records_;
    for (ScanRecord* record : {&r.hdr, &r.hir, &r.tdr, &r.tir, &r.sdr, &r.sir}) {
        record->length = 0;
        record->mode = ScanMode::inactive;
        clear_used(record->tdo, record->used_bytes);
        clear_used(record->mask, record->used_bytes);
        clear_used(record->smask, record->used_bytes);
    }
    clear_used(r.hdr.tdi, r.hdr.used_bytes);
    clear_used(r.sdr.tdi, r.sdr.used_bytes);
    apply_chain_padding();
}

void Player::apply_chain_padding() {
    if (chain_padding_ == nullptr) return;
    jtag::fill_padding(records_.hir, chain_padding_->header_ir, true);
    jtag::fill_padding(records_.tir, chain_padding_->trailer_ir, true);
    jtag::fill_padding(records_.hdr, chain_padding_->header_dr, false);
    jtag::fill_padding(records_.tdr, chain_padding_->trailer_dr, false);
}

}  // namespace tapsmith::svf
