// Scan execution: SDR and SIR, with header and trailer, comparison under the mask and the
// retries of a data scan.
#include <algorithm>
#include <cstring>
#include <string>

#include "jtag_io/adapter.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

constexpr std::uint8_t dr_scan = 1;
constexpr std::uint8_t ir_scan = 0;
constexpr std::uint32_t fallback_scan_tries = 5;
constexpr std::uint32_t max_scan_tries = 99;

// Reads the length and fields of an SDR or SIR into its record; false when nothing may be
// scanned.
bool read_scan_statement(Player& player, ScanRecord& record) {
    std::uint32_t length = 0;
    if (!player.read_number(length)) {
        player.report_error(1, "Invalid LENGTH specified");
        return false;
    }
    const std::uint32_t previous_length = record.length;
    if (length == 0) {
        record.length = 0;
        player.report_error(1, "Invalid LENGTH specified");
        return false;
    }
    if (length > max_data_bits) {
        // The record keeps its previous length and mode: no vector is ever used beyond its size.
        player.report_error(1, "Header too large");
        return false;
    }
    record.length = length;
    record.mode = ScanMode::scan_out_only;
    // A new length without a MASK compares every bit; a MASK in the statement overwrites this.
    if (length != previous_length) set_all_cares_mask(record);
    player.scan_field_list(record);
    return true;
}

bool is_compared(const ScanRecord& record) { return record.mode == ScanMode::scan_io_compare; }

// Whole bytes are compared, so bits above the length in the top byte count where the mask
// has them set.
bool part_matches(const ScanRecord& record) {
    const std::size_t bytes = std::min<std::size_t>(bytes_for_bits(record.length), record.tdo.size());
    const std::uint8_t* tdo = record.tdo.data();
    const std::uint8_t* mask = record.mask.data();
    const std::uint8_t* captured = record.captured.data();
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {  // eight bytes at a time
        std::uint64_t expected = 0;
        std::uint64_t care = 0;
        std::uint64_t back = 0;
        std::memcpy(&expected, tdo + i, 8);
        std::memcpy(&care, mask + i, 8);
        std::memcpy(&back, captured + i, 8);
        if (((expected ^ back) & care) != 0) return false;
    }
    for (; i < bytes; ++i)
        if (((tdo[i] ^ captured[i]) & mask[i]) != 0) return false;
    return true;
}

// One scan of header, data and trailer, ending in `end_state`. A scan without header and
// trailer below the direct limit is one adapter call; every other scan is composite.
void make_scan(jtag_io::Adapter& adapter, std::uint8_t kind, ScanRecord& header, ScanRecord& data,
               ScanRecord& trailer, AdapterState end_state) {
    std::uint8_t* const data_capture = is_compared(data) ? data.captured.data() : nullptr;
    if (header.length == 0 && trailer.length == 0 && data.length < direct_scan_limit) {
        if (data_capture != nullptr)
            adapter.adapter_scan_io(kind, data.length, data.tdi.data(), data_capture, end_state);
        else
            adapter.adapter_scan_out(kind, static_cast<std::uint16_t>(data.length), data.tdi.data(),
                                     end_state);
        return;
    }
    const auto part_send = [](ScanRecord& r) -> const std::uint8_t* {
        return r.length != 0 ? r.tdi.data() : nullptr;
    };
    const auto part_capture = [](ScanRecord& r) -> std::uint8_t* {
        return r.length != 0 && is_compared(r) ? r.captured.data() : nullptr;
    };
    adapter.adapter_scan(kind, static_cast<std::uint16_t>(header.length), part_send(header),
                         part_capture(header), data.length, data.tdi.data(), data_capture,
                         static_cast<std::uint16_t>(trailer.length), part_send(trailer),
                         part_capture(trailer), end_state);
}

// The log line of an SDR or SIR: the lengths of its three parts and its end state.
void log_scan(LogFile& log, std::string_view name, const ScanRecord& header, const ScanRecord& data,
              const ScanRecord& trailer, AdapterState end_state) {
    log.write(name);
    log.write("  header: ");
    log.write_number(header.length);
    log.write("  data: ");
    log.write_number(data.length);
    log.write("  trailer: ");
    log.write_number(trailer.length);
    log.write("  ending in: ");
    log.write(adapter_state_name(end_state));
    log.line_end();
}

}  // namespace

std::uint32_t Player::scan_tries() {
    const RunOptions& options = host_.options();
    if (options.on_scan_error != 1) return 1;
    // A negative value is taken as its 32-bit pattern and so counts as above 99.
    const auto value = convert_integer_token(options.retry_text);
    if (!value || *value == 0 || *value > max_scan_tries) {
        host_.show_message(MessageKind::Warning, "Bad value in OPTIONS for SDR RETRY COUNT");
        return fallback_scan_tries;
    }
    return *value;
}

bool Player::compare_dr_scan() {
    if (state_.syntax_pass) return true;
    for (const ScanRecord* record : {&state_.hdr_record, &state_.sdr_record, &state_.tdr_record})
        if (is_compared(*record) && !part_matches(*record)) return false;
    return true;
}

void Player::do_sdr() {
    PlayerState& s = state_;
    ScanRecord& data = s.sdr_record;
    if (!read_scan_statement(*this, data)) return;

    const std::uint32_t tries = scan_tries();
    std::uint32_t tries_left = tries;
    bool passed = false;
    do {
        make_scan(adapter_, dr_scan, s.hdr_record, data, s.tdr_record, s.end_dr_state);
        --tries_left;
        passed = compare_dr_scan();
        const RuntestParameters& pause = s.runtest_parameters;
        if (tries_left > 0 && !passed && pause.run_count > 0) {
            adapter_.adapter_state_move(pause.run_state);
            run_test_wait(pause.run_count);
            adapter_.adapter_state_move(pause.end_state);
        }
    } while (!passed && tries_left > 0);

    if (!passed) {
        // The data part's vectors are shown also when the header or trailer differed.
        report_error(1, "Mismatch on expected SCAN value");
        report_error(1, " sent: " + vector_to_hex(data.length, data.tdo));
        report_error(1, " mask: " + vector_to_hex(data.length, data.mask));
        report_error(1, " back: " + vector_to_hex(data.length, data.captured));
        report_error(1, tries == 1 ? std::string(" FAILED AFTER 1 TRY")
                                   : " FAILED AFTER " + std::to_string(tries) + " TRIES");
    } else {
        const std::uint32_t tries_made = tries - tries_left;
        if (tries_made > 1 && host_.options().show_retries)
            report_error(1, "Program retry: passed after " + std::to_string(tries_made) + " attempts");
    }

    if (s.logging_enabled) log_scan(s.log_file, "SDR", s.hdr_record, data, s.tdr_record, s.end_dr_state);
}

void Player::do_sir() {
    PlayerState& s = state_;
    if (!read_scan_statement(*this, s.sir_record)) return;

    make_scan(adapter_, ir_scan, s.hir_record, s.sir_record, s.tir_record, s.end_ir_state);

    if (s.logging_enabled) log_scan(s.log_file, "SIR", s.hir_record, s.sir_record, s.tir_record, s.end_ir_state);

    if (s.syntax_pass) return;
    // Each part is reported on its own, without values, and the scan is not repeated.
    if (is_compared(s.hir_record) && !part_matches(s.hir_record))
        report_error(1, "Mismatch on expected HEADER value");
    if (is_compared(s.sir_record) && !part_matches(s.sir_record))
        report_error(1, "Mismatch on expected SCAN value");
    if (is_compared(s.tir_record) && !part_matches(s.tir_record))
        report_error(1, "Mismatch on expected TRAILER value");
}

}  // namespace tapsmith::svf
