// Player: the pass over an XSVF file, its operands, and the commands.
#include "xsvf_player/player.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <cstdio>

#include "jtag/scan_report.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/memory.hpp"
#include "xsvf_player/commands.hpp"

namespace tapsmith::xsvf {

namespace {

using jtag::AdapterState;
using jtag::TapState;

constexpr std::string_view file_ends = "File ends inside the command";
constexpr std::string_view beyond_file = "Length goes beyond the end of the file";

bool bit_at(const jtag::ZeroedBytes& v, std::uint64_t i) { return ((v[i >> 3] >> (i & 7u)) & 1u) != 0; }
void set_bit(jtag::ZeroedBytes& v, std::uint64_t i, bool on) {
    const auto bit = static_cast<std::uint8_t>(1u << (i & 7u));
    if (on) v[i >> 3] = static_cast<std::uint8_t>(v[i >> 3] | bit);
    else v[i >> 3] = static_cast<std::uint8_t>(v[i >> 3] & ~bit);
}

// The state a scan of the file ends in: XENDIR and XENDDR give 0 or 1.
std::optional<AdapterState> end_state_of(std::uint8_t value, AdapterState pause) {
    if (value == 0) return jtag::adapter_rti;
    if (value == 1) return pause;
    return std::nullopt;
}

}  // namespace

Player::Player(run::Host& host, run::RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock)
    : host_(host), control_(control), engine_(adapter, clock, this),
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

void Player::run_pass(PassMode mode) {
    mode_ = mode;
    engine_.set_dry_run(syntax_pass());
    statistics_.error_count = 0;
    control_.abort_requested = false;
    mismatches_.clear();
    mismatches_.set_device(chain_padding_ != nullptr ? "chain device " + std::to_string(chain_padding_->target) : "");
    if (chain_bits_ != nullptr) chain_bits_->reset();
    reset_player_state();
    command_name_ = {};
    command_offset_ = 0;

    run::PassFrame frame(host_, control_, statistics_);
    const std::string file_name = host_.options().file_name;
    if (!frame.program_file_found(file_name)) return;
    frame.open(mode);
    engine_.start_signal_dump(host_.options());

    try {
        reader_.open(file_name);
        bool stop = false;
        while (!reader_.at_end() && !stop && !control_.abort_requested) {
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

            if (command == nullptr) report_error("UNKNOWN XSVF COMMAND");
            else if (command->handler == nullptr) stop = true;  // XCOMPLETE: nothing after it is read
            else (this->*command->handler)();

            if (statistics_.error_count > 0) stop = true;
            if (engine_.check_link()) stop = true;
        }
    } catch (...) {
        reader_.close();
        engine_.stop_signal_dump();
        throw;
    }
    reader_.close();
    if (const std::string note = engine_.stop_signal_dump(); !note.empty()) host_.report_line(note);
    frame.close("Bytes:    ", reader_.offset());
}

void Player::report_error(std::string_view message) {
    ++statistics_.error_count;
    std::string line = run::error_line_prefix("Byte", command_offset_, command_name_);
    line += message;
    host_.report_line(line);
}

// ---- Operands ---------------------------------------------------------------------------

bool Player::read_byte(std::uint8_t& value) {
    if (reader_.read(&value, 1)) return true;
    report_error(file_ends);
    return false;
}

bool Player::read_u16(std::uint16_t& value) {
    std::uint8_t b[2] = {};
    if (!reader_.read(b, sizeof b)) {
        report_error(file_ends);
        return false;
    }
    value = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool Player::read_u32(std::uint32_t& value) {
    std::uint8_t b[4] = {};
    if (!reader_.read(b, sizeof b)) {
        report_error(file_ends);
        return false;
    }
    value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    return true;
}

bool Player::read_state(TapState& state) {
    std::uint8_t value = 0;
    if (!read_byte(value)) return false;
    if (value > 15) {
        report_error("State byte above 15");
        return false;
    }
    state = static_cast<TapState>(value);
    return true;
}

bool Player::read_vector(jtag::ZeroedBytes& vector, std::uint32_t bits) {
    const std::uint32_t bytes = jtag::bytes_for_bits(bits);
    if (bytes > reader_.remaining()) {
        reader_.skip_to_end();
        report_error(beyond_file);
        return false;
    }
    // dr_vectors_ready grew the data vectors, and XSIR2 stays well within the first capacity;
    // the check keeps that so
    if (bytes > vector.size()) {
        report_error("not enough memory for a scan of " + std::to_string(bits) + " bits");
        return false;
    }
    if (!reader_.read(vector.data(), bytes)) {
        report_error(file_ends);
        return false;
    }
    // the file's first byte is the most significant; the engine's first byte the least
    std::reverse(vector.data(), vector.data() + bytes);
    // bits above the length in the top byte are padding: never shifted, never compared
    if (const std::uint32_t rest = bits & 7u; rest != 0)
        vector[bytes - 1] = static_cast<std::uint8_t>(vector[bytes - 1] & ((1u << rest) - 1u));
    return true;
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

void Player::move_to(TapState state) {
    engine_.move_to(jtag::tap_to_adapter_state[static_cast<std::size_t>(state)]);
}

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
            wait_us = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                std::uint64_t{wait_us} + wait_us / 4, 0xFFFF'FFFFu));
            wait(0, wait_us);
        };
        outcome = engine_.scan_with_tries(jtag::ScanRegister::Data, parts, end_dr_, jtag::adapter_pause_dr, tries, pause);
        // after a lost link there is no TAP to move, and the check after the command says so
        if (outcome.link_lost) return false;
        if (outcome.passed && outcome.tries_made < tries && end_dr_ != jtag::adapter_pause_dr) engine_.move_to(end_dr_);
        wait_in_idle(end_dr_, wait_us);
    }
    if (outcome.passed) return true;
    // an Abort between tries leaves fewer tries made than allowed
    if (!outcome.link_lost) report_dr_mismatch(outcome.tries_made);
    return false;
}

void Player::check_block_scan() {
    if (engine_.part_failed(dr_)) report_dr_mismatch(1);
}

void Player::report_dr_mismatch(std::uint32_t tries) {
    jtag::report_scan_mismatch(dr_, tries, [this](const std::string& text) { report_error(text); });
    const run::ScanMismatch& kept = jtag::keep_scan_mismatch(
        mismatches_, host_, jtag::ScanRegister::Data, {hdr_, dr_, tdr_},
        run::error_line_prefix("Byte", command_offset_, command_name_), tries, jtag::scan_mismatch_lines, chain_bits_);
    if (const std::string note = jtag::chain_device_note(kept); !note.empty()) host_.report_line(note);
}

void Player::apply_increment() {
    bool carry = true;
    for (std::uint32_t i = 0; i < dr_size_ && carry; ++i) {
        if (!bit_at(address_mask_, i)) continue;
        const bool bit = bit_at(dr_.tdi, i);
        set_bit(dr_.tdi, i, !bit);
        carry = bit;
    }
    // the data field is gathered a mask byte at a time: long registers hold short fields
    std::uint64_t k = 0;
    const std::uint32_t bytes = jtag::bytes_for_bits(dr_size_);
    for (std::uint32_t b = 0; b < bytes; ++b) {
        if (data_mask_[b] == 0) continue;
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{b} * 8 + 8, dr_size_);
        for (std::uint64_t i = std::uint64_t{b} * 8; i < end; ++i)
            if (bit_at(data_mask_, i)) set_bit(dr_.tdi, i, bit_at(next_data_, k++));
    }
}

// ---- The commands -----------------------------------------------------------------------

void Player::do_xtdomask() {
    if (dr_vectors_ready(1)) read_vector(tdo_mask_, dr_size_);
}

void Player::do_xsir() {
    std::uint8_t bits = 0;
    if (read_byte(bits)) shift_ir(bits);
}

void Player::do_xsir2() {
    std::uint16_t bits = 0;
    if (read_u16(bits)) shift_ir(bits);
}

void Player::do_xsdr() {
    if (dr_vectors_ready(1) && read_vector(dr_.tdi, dr_size_)) shift_dr_with_retries();
}

void Player::do_xsdrtdo() {
    if (dr_vectors_ready(2) && read_vector(dr_.tdi, dr_size_) && read_vector(dr_.tdo, dr_size_)) shift_dr_with_retries();
}

void Player::do_xruntest() { read_u32(runtest_us_); }

void Player::do_xrepeat() { read_byte(repeat_); }

void Player::do_xsdrsize() {
    std::uint32_t bits = 0;
    if (!read_u32(bits)) return;
    if (bits == 0) {
        report_error("XSDRSIZE 0: a data scan needs at least one bit");
        return;
    }
    dr_size_ = bits;
}

void Player::do_xsetsdrmasks() {
    if (dr_vectors_ready(2) && read_vector(address_mask_, dr_size_)) read_vector(data_mask_, dr_size_);
}

void Player::do_xsdrinc() {
    if (!dr_vectors_ready(1) || !read_vector(dr_.tdi, dr_size_) || !shift_dr_with_retries()) return;
    std::uint8_t times = 0;
    if (!read_byte(times)) return;
    std::uint32_t data_bits = 0;
    for (std::uint32_t i = 0; i < dr_size_; ++i) data_bits += bit_at(data_mask_, i) ? 1u : 0u;
    // the data values hold as many bits as the data mask selects
    for (std::uint8_t n = 0; n < times; ++n) {
        if (!read_vector(next_data_, data_bits)) return;
        apply_increment();
        if (!shift_dr_with_retries()) return;
    }
}

void Player::do_xsdrb() { block_scan(BlockPiece::Begin, false); }
void Player::do_xsdrc() { block_scan(BlockPiece::Continue, false); }
void Player::do_xsdre() { block_scan(BlockPiece::End, false); }
void Player::do_xsdrtdob() { block_scan(BlockPiece::Begin, true); }
void Player::do_xsdrtdoc() { block_scan(BlockPiece::Continue, true); }
void Player::do_xsdrtdoe() { block_scan(BlockPiece::End, true); }

void Player::block_scan(BlockPiece piece, bool compare) {
    if (!dr_vectors_ready(compare ? 2 : 1) || !read_vector(dr_.tdi, dr_size_)) return;
    if (compare && !read_vector(dr_.tdo, dr_size_)) return;
    dr_.length = dr_size_;
    dr_.mode = compare ? jtag::ScanMode::scan_io_compare : jtag::ScanMode::scan_out_only;
    if (compare) jtag::set_all_cares_mask(dr_);  // XTDOMASK does not apply
    // the header goes ahead of the first piece and the trailer after the last, so the pieces
    // and the padding make one scan
    if (piece == BlockPiece::Begin) {
        engine_.move_to(jtag::adapter_scan_dr);
        if (hdr_.length != 0) engine_.shift_in_place(hdr_);
    }
    if (piece != BlockPiece::End) {
        engine_.shift_in_place(dr_);
    } else if (tdr_.length != 0) {
        engine_.shift_in_place(dr_);
        engine_.continue_scan(tdr_, end_dr_);
    } else {
        engine_.continue_scan(dr_, end_dr_);
    }
    if (compare) check_block_scan();
}

void Player::do_xstate() {
    TapState state{};
    if (read_state(state)) move_to(state);
}

void Player::do_xendir() {
    std::uint8_t value = 0;
    if (!read_byte(value)) return;
    if (const auto state = end_state_of(value, jtag::adapter_pause_ir)) end_ir_ = *state;
    else report_error("End state byte must be 0 or 1");
}

void Player::do_xenddr() {
    std::uint8_t value = 0;
    if (!read_byte(value)) return;
    if (const auto state = end_state_of(value, jtag::adapter_pause_dr)) end_dr_ = *state;
    else report_error("End state byte must be 0 or 1");
}

void Player::do_xcomment() {
    if (!reader_.skip_past_nul()) report_error(file_ends);
}

void Player::do_xwait() {
    TapState wait_state{};
    TapState end_state{};
    std::uint32_t us = 0;
    if (!read_state(wait_state) || !read_state(end_state) || !read_u32(us)) return;
    move_to(wait_state);
    wait(0, us);
    move_to(end_state);
}

void Player::do_xwaitstate() {
    TapState wait_state{};
    TapState end_state{};
    std::uint32_t clocks = 0;
    std::uint32_t us = 0;
    if (!read_state(wait_state) || !read_state(end_state) || !read_u32(clocks) || !read_u32(us)) return;
    move_to(wait_state);
    // the count of pulses is clocked whatever RUNTEST specifies; the time is a wait like any other
    wait(clocks, us);
    move_to(end_state);
}

void Player::do_xtrst() {
    std::uint8_t mode = 0;
    if (!read_byte(mode)) return;
    if (mode > 3) {
        report_error("TRST mode byte above 3");
        return;
    }
    if (trst_absent_) {
        report_error("TRST previously defined as ABSENT");
        return;
    }
    switch (mode) {
    case 0: engine_.trst(1); break;
    case 1: engine_.trst(0); break;
    case 2: report_error("Tristate of TRST not supported"); break;
    default: trst_absent_ = true; break;
    }
}

}  // namespace tapsmith::xsvf
