// Scan execution: SDR and SIR, with header and trailer, comparison under the mask and the
// retries of a data scan.
#include <string>

#include "jtag/scan_report.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

constexpr std::uint32_t fallback_scan_tries = 5;
constexpr std::uint32_t max_scan_tries = 99;

// The log line of an SDR or SIR: the lengths of its three parts and its end state.
void log_scan(run::LogFile& log, std::string_view name, const jtag::ScanParts& parts, jtag::AdapterState end_state) {
    log.write(name);
    log.write("  header: ");
    log.write_number(parts.header.length);
    log.write("  data: ");
    log.write_number(parts.data.length);
    log.write("  trailer: ");
    log.write_number(parts.trailer.length);
    log.write("  ending in: ");
    log.write(jtag::adapter_state_name(end_state));
    log.line_end();
}

}  // namespace

bool Player::read_scan_statement(ScanRecord& record) {
    std::uint32_t length = 0;
    // In Full SVF a statement with a bad length is passed over whole, so the file stays in step.
    const AfterError after = full_svf_ ? AfterError::SkipStatement : AfterError::ReadOn;
    if (!reader_.read_length(length, full_svf_)) {
        report_error("Invalid LENGTH specified", after);
        return false;
    }
    const std::uint32_t previous_length = record.length;
    if (length == 0) {
        record.length = 0;
        report_error("Invalid LENGTH specified", after);
        return false;
    }
    if (full_svf_) {
        if (!make_room(record, length)) return false;
    } else if (length > jtag::max_data_bits) {
        // The record keeps its previous length and mode: no vector is ever used beyond its size.
        statistics_.full_svf_would_play = true;
        report_error("Header too large");
        return false;
    }
    record.length = length;
    record.mode = ScanMode::scan_out_only;
    // A new length without a MASK compares every bit; a MASK in the statement overwrites this.
    if (length != previous_length) set_all_cares_mask(record);
    scan_field_list(record);
    // binary bytes ended the statement: nothing of it is scanned
    return !reader_.met_binary();
}

bool Player::reading_back() const {
    // the statement's ";" is behind the reading position
    return read_back_ != nullptr && !syntax_pass() && read_back_->wanted(statement_start_, reader_.position() - 1);
}

void Player::keep_read_back(bool instruction, const ScanRecord& data) {
    read_back_->keep(statement_start_, reader_.position() - 1, instruction, data);
}

std::uint32_t Player::scan_tries() {
    const run::RunOptions& options = host_.options();
    if (options.on_scan_error != run::OnScanError::Retry) return 1;
    // A negative value is taken as its 32-bit pattern and so counts as above 99.
    const auto value = convert_integer_token(options.retry_text);
    if (!value || *value == 0 || *value > max_scan_tries) {
        host_.show_message(run::MessageKind::Warning, "Bad value in OPTIONS for SDR RETRY COUNT");
        return fallback_scan_tries;
    }
    return *value;
}

void Player::do_sdr() {
    ScanRecord& data = records_.sdr;
    if (!read_scan_statement(data)) return;

    const jtag::ScanParts parts{records_.hdr, data, records_.tdr};
    const std::uint32_t tries = scan_tries();
    // Between tries the TAP waits the last RUNTEST's run count (and time) in its run state.
    const auto pause = [this] {
        if (full_svf_) {
            if (runtest_.run_count != 0 || runtest_.min_time_us != 0) run_in_run_state();
            return;
        }
        if (runtest_.run_count == 0) return;
        engine_.move_to(runtest_.run_state);
        run_test_wait(runtest_.run_count);
        engine_.move_to(runtest_.end_state);
    };
    const bool read_back = reading_back();
    engine_.set_read_back(read_back);
    const auto outcome = engine_.scan_with_tries(jtag::ScanRegister::Data, parts, end_dr_state_, tries, pause);
    engine_.set_read_back(false);
    if (read_back && !outcome.link_lost) keep_read_back(false, data);

    if (outcome.link_lost) {
        // Nothing was read back: the check after the statement tells the operator.
    } else if (!outcome.passed) {
        // The data part's vectors are shown also when the header or trailer differed; an Abort
        // between tries leaves fewer tries made than allowed.
        std::string location = error_line_prefix(reader_.line_number(), current_command_);
        const std::uint32_t lines = jtag::report_scan_mismatch(
            data, outcome.tries_made, outcome.first_try, [this](const std::string& text) { report_error(text); },
            [this, &location](const std::string& text) { host_.report_line(location + text); });
        const jtag::ScanMismatch& kept =
            jtag::keep_scan_mismatch(mismatches_, host_, jtag::ScanRegister::Data, parts, std::move(location),
                                     outcome.tries_made, outcome.first_try, lines, chain_bits_);
        if (const std::string note = jtag::chain_device_note(kept); !note.empty()) host_.report_line(note);
    } else if (outcome.tries_made > 1 && host_.options().show_retries) {
        report_error("Program retry: passed after " + std::to_string(outcome.tries_made) + " attempts");
    }

    if (logging_enabled_) log_scan(log_, "SDR", parts, end_dr_state_);
}

void Player::do_sir() {
    if (!read_scan_statement(records_.sir)) return;

    const jtag::ScanParts parts{records_.hir, records_.sir, records_.tir};
    const bool read_back = reading_back();
    engine_.set_read_back(read_back);
    engine_.scan(jtag::ScanRegister::Instruction, parts, end_ir_state_);
    engine_.set_read_back(false);
    if (read_back && !engine_.link_lost()) keep_read_back(true, parts.data);

    if (logging_enabled_) log_scan(log_, "SIR", parts, end_ir_state_);

    // Each part is reported on its own, without values, and the scan is not repeated. After a
    // lost link no part fails: nothing was read back.
    const std::uint32_t errors_before = statistics_.error_count;
    if (engine_.part_failed(parts.header)) report_error("Mismatch on expected HEADER value");
    if (engine_.part_failed(parts.data)) report_error("Mismatch on expected SCAN value");
    if (engine_.part_failed(parts.trailer)) report_error("Mismatch on expected TRAILER value");
    if (const std::uint32_t lines = statistics_.error_count - errors_before; lines > 0) {
        const jtag::ScanMismatch& kept = jtag::keep_scan_mismatch(
            mismatches_, host_, jtag::ScanRegister::Instruction, parts,
            error_line_prefix(reader_.line_number(), current_command_), 1, nullptr, lines, chain_bits_);
        if (const std::string note = jtag::chain_device_note(kept); !note.empty()) host_.report_line(note);
    }
}

}  // namespace tapsmith::svf
