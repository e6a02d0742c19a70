// Player: the XSVF player's part of the pass, its scans and waits, and its memory for vectors.
#include "xsvf_player/player.hpp"

#include <algorithm>
#include <cstdio>
#include <new>

#include "jtag/scan_report.hpp"
#include "jtag_io/adapter.hpp"
#include "jtag_io/bit_vector.hpp"
#include "platform/memory.hpp"
#include "xsvf_player/commands.hpp"

namespace tapsmith::xsvf {

namespace {

using jtag::AdapterState;
using jtag::TapState;

using jtag_vocabulary::bit_at;
using jtag_vocabulary::put_bit;

}  // namespace

Player::Player(run::Host& host, run::RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock)
    : run::PassPlayer(host, control, adapter, clock, statistics_),
      memory_limit_(platform::physical_memory_bytes() / 2) {}

void Player::do_xsvf_file() { run::run_program_file(host_, control_, *this); }

void Player::reset_player_state() {
    dr_size_ = 0;
    runtest_us_ = 0;
    repeat_ = default_repeat;
    end_ir_ = jtag::adapter_rti;
    end_dr_ = jtag::adapter_rti;
    trst_absent_ = false;
    // What the file has not set compares nothing: XTDOMASK and the expected value start at 0.
    for (jtag::ZeroedBytes* v : {&tdo_mask_, &dr_.tdo, &address_mask_, &data_mask_})
        std::fill(v->begin(), v->begin() + std::min<std::size_t>(dr_.used_bytes, v->size()), std::uint8_t{0});
    dr_.length = 0;
    ir_.length = 0;
    const jtag::ChainPadding none;
    const jtag::ChainPadding& p = chain_padding_ != nullptr ? *chain_padding_ : none;
    jtag::fill_padding(hir_, p.header_ir, true);
    jtag::fill_padding(tir_, p.trailer_ir, true);
    jtag::fill_padding(hdr_, p.header_dr, false);
    jtag::fill_padding(tdr_, p.trailer_dr, false);
}

void Player::begin_pass() {
    mismatches_.set_device(chain_padding_ != nullptr ? "chain device " + std::to_string(chain_padding_->target) : "");
    if (chain_bits_ != nullptr) chain_bits_->reset();
    reset_player_state();
    command_name_ = {};
    command_offset_ = 0;
}

Player::Step Player::play_command(run::PassFrame& frame) {
    command_offset_ = reader_.offset();
    std::uint8_t code = 0;
    reader_.read(&code, 1);
    const Command* command = find_command(code);
    if (command != nullptr) {
        command_name_ = command->name;
    } else {
        std::snprintf(unknown_name_, sizeof unknown_name_, "0x%02X", code);
        command_name_ = unknown_name_;
    }
    frame.count_command();

    bool stop = false;
    if (command == nullptr) report_error("UNKNOWN XSVF COMMAND");
    else if (command->handler == nullptr) stop = true;  // XCOMPLETE: nothing after it is read
    else (this->*command->handler)();

    if (statistics_.error_count > 0) stop = true;
    return stop ? Step::Stop : Step::Played;
}

void Player::report_error(std::string_view message) {
    ++statistics_.error_count;
    std::string line = run::error_line_prefix("Byte", command_offset_, command_name_);
    line += message;
    host_.report_line(line);
}

std::uint64_t Player::held_bytes() const {
    return 5ull * dr_.capacity() + 5ull * ir_.capacity() + 4ull * tdo_mask_.size();
}

bool Player::dr_vectors_ready(std::uint32_t count) {
    if (dr_size_ == 0) {
        report_error("No XSDRSIZE given");
        return false;
    }
    const std::uint32_t bytes = jtag::bytes_for_bits(dr_size_);
    if (std::uint64_t{bytes} * count > reader_.remaining()) {
        reader_.skip_to_end();
        report_error(beyond_file);
        return false;
    }
    if (bytes > dr_.capacity()) {
        const std::uint64_t growth = dr_.growth_for(bytes) + 4ull * (bytes - tdo_mask_.size());
        // Linux grants allocations it cannot keep: the limit is checked before anything is taken.
        bool room = held_bytes() + growth <= memory_limit_;
        if (room) {
            try {
                dr_.reserve(bytes);
                // the masks keep what the file set; a data value is read afresh each time
                for (jtag::ZeroedBytes* v : {&tdo_mask_, &address_mask_, &data_mask_}) v->grow(bytes, dr_.used_bytes);
                next_data_.grow(bytes, 0);
            } catch (const std::bad_alloc&) {
                room = false;
            }
        }
        if (!room) {
            report_error("not enough memory for a scan of " + std::to_string(dr_size_) + " bits");
            return false;
        }
    }
    dr_.used_bytes = std::max(dr_.used_bytes, bytes);
    return true;
}

// ---- Scans and waits ----------------------------------------------------------------------

void Player::move_to(TapState state) { engine_.move_to(jtag::tap_to_adapter_state[static_cast<std::size_t>(state)]); }

void Player::wait(std::uint32_t clocks, std::uint32_t us) {
    if (syntax_pass()) return;
    std::uint32_t pulses = clocks;
    // As many pulses as microseconds, and the time they did not take waited after them: at
    // any TCK speed the device gets at least the time the file asks for.
    if (host_.options().runtest_unit == run::RuntestUnit::TckPulses) pulses = std::max(pulses, us);
    if (pulses == 0) engine_.wait_microseconds(us);
    else engine_.clock_for_at_least(pulses, us);
}

void Player::wait_in_idle(AdapterState end_state, std::uint32_t us) {
    if (us == 0) return;
    if (end_state != jtag::adapter_rti) engine_.move_to(jtag::adapter_rti);
    wait(0, us);
}

void Player::shift_ir(std::uint32_t bits) {
    if (!read_vector(ir_.tdi, bits)) return;
    ir_.length = bits;
    ir_.mode = jtag::ScanMode::scan_out_only;
    ir_.used_bytes = std::max(ir_.used_bytes, jtag::bytes_for_bits(bits));
    if (bits > 0) engine_.scan(jtag::ScanRegister::Instruction, {hir_, ir_, tir_}, end_ir_);
    wait_in_idle(bits > 0 ? end_ir_ : jtag::adapter_undefined, runtest_us_);
}

bool Player::shift_dr_with_retries() {
    dr_.length = dr_size_;
    dr_.mode = jtag::ScanMode::scan_io_compare;
    const std::uint32_t bytes = jtag::bytes_for_bits(dr_size_);
    std::copy(tdo_mask_.begin(), tdo_mask_.begin() + bytes, dr_.mask.begin());
    const jtag::ScanParts parts{hdr_, dr_, tdr_};
    const std::uint32_t tries = std::uint32_t{repeat_} + 1;

    jtag::ScanEngine::TriesOutcome outcome;
    std::uint32_t wait_us = runtest_us_;
    if (wait_us == 0) {
        // a failed try goes to the end state like any other, and the next try follows at once
        outcome = engine_.scan_with_tries(jtag::ScanRegister::Data, parts, end_dr_, tries, [] {});
    } else {
        // A try that another may follow stops in Pause-DR. After a failure the TAP goes on
        // through Exit2-DR to Shift-DR, clocks once more there, leaves through Exit1-DR and
        // Update-DR to Run-Test/Idle and waits a quarter longer than the last time; the next try
        // starts from Run-Test/Idle through Capture-DR.
        const auto pause = [this, &wait_us] {
            engine_.move_to(jtag::adapter_scan_dr);
            engine_.clock_out_of_shift(jtag::adapter_rti);
            wait_us =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{wait_us} + wait_us / 4, 0xFFFF'FFFFu));
            wait(0, wait_us);
        };
        outcome =
            engine_.scan_with_tries(jtag::ScanRegister::Data, parts, end_dr_, jtag::adapter_pause_dr, tries, pause);
        // after a lost link there is no TAP to move, and the check after the command says so
        if (outcome.link_lost) return false;
        if (outcome.passed && outcome.tries_made < tries && end_dr_ != jtag::adapter_pause_dr) engine_.move_to(end_dr_);
        wait_in_idle(end_dr_, wait_us);
    }
    if (outcome.passed) return true;
    // an Abort between tries leaves fewer tries made than allowed
    if (!outcome.link_lost) report_dr_mismatch(outcome.tries_made, outcome.first_try);
    return false;
}

void Player::check_block_scan() {
    if (engine_.part_failed(dr_)) report_dr_mismatch(1, nullptr);
}

void Player::report_dr_mismatch(std::uint32_t tries, const jtag::FirstTry* first_try) {
    std::string location = run::error_line_prefix("Byte", command_offset_, command_name_);
    const std::uint32_t lines = jtag::report_scan_mismatch(
        dr_, tries, first_try, [this](const std::string& text) { report_error(text); },
        [this, &location](const std::string& text) { host_.report_line(location + text); });
    const jtag::ScanMismatch& kept =
        jtag::keep_scan_mismatch(mismatches_, host_, jtag::ScanRegister::Data, {hdr_, dr_, tdr_}, std::move(location),
                                 tries, first_try, lines, chain_bits_);
    if (const std::string note = jtag::chain_device_note(kept); !note.empty()) host_.report_line(note);
}

std::uint32_t Player::data_field_bits() const {
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < dr_size_; ++i) bits += bit_at(data_mask_.data(), i) ? 1u : 0u;
    return bits;
}

void Player::apply_increment() {
    bool carry = true;
    for (std::uint32_t i = 0; i < dr_size_ && carry; ++i) {
        if (!bit_at(address_mask_.data(), i)) continue;
        const bool bit = bit_at(dr_.tdi.data(), i);
        put_bit(dr_.tdi.data(), i, !bit);
        carry = bit;
    }
    // the data field is gathered a mask byte at a time: long registers hold short fields
    std::uint64_t k = 0;
    const std::uint32_t bytes = jtag::bytes_for_bits(dr_size_);
    for (std::uint32_t b = 0; b < bytes; ++b) {
        if (data_mask_[b] == 0) continue;
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{b} * 8 + 8, dr_size_);
        for (std::uint64_t i = std::uint64_t{b} * 8; i < end; ++i)
            if (bit_at(data_mask_.data(), i)) put_bit(dr_.tdi.data(), i, bit_at(next_data_.data(), k++));
    }
}

}  // namespace tapsmith::xsvf
