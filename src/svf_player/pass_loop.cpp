// The SVF player's part of the pass: its start, the dispatch of statements to their handlers
// and the stop rules, its end; the run procedure of an SVF file.
#include "jtag_io/adapter.hpp"
#include "platform/clock.hpp"
#include "platform/memory.hpp"
#include "svf_player/player.hpp"
#include "svf_player/statements.hpp"

namespace tapsmith::svf {

Player::Player(run::Host& host, run::RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock)
    : run::PassPlayer(host, control, adapter, clock, statistics_),
      memory_limit_(platform::physical_memory_bytes() / 2) {}

std::string error_line_prefix(std::uint32_t line_number, std::string_view command) {
    return run::error_line_prefix("Line", line_number, command);
}

void Player::report_error(std::string_view message, AfterError after) {
    // Once the reader has met binary bytes, what follows them is not SVF: that is the one
    // error of the pass.
    if (reader_.met_binary()) {
        report_binary_file();
        return;
    }
    report_error_line(message);
    if (after == AfterError::SkipStatement) reader_.skip_statement();
}

void Player::report_binary_file() {
    if (binary_reported_) return;
    binary_reported_ = true;
    report_error_line(binary_file_message);
}

void Player::report_error_line(std::string_view message) {
    ++statistics_.error_count;
    const std::uint32_t line_number = reader_.line_number();
    std::string line = error_line_prefix(line_number, current_command_);
    line += message;
    host_.report_line(line);
    if (logging_enabled_) {
        log_.write("Line: ");
        log_.write_number(line_number);
        log_.write(": ");
        log_.write(message);
        log_.line_end();
    }
}

void Player::log_text(std::string_view text) {
    if (logging_enabled_) log_.write(text);
}

void Player::log_line(std::string_view text) {
    if (!logging_enabled_) return;
    log_.write(text);
    log_.line_end();
}

void Player::reset_player_state() {
    trst_absent_ = false;
    end_dr_state_ = jtag::adapter_rti;
    end_ir_state_ = jtag::adapter_rti;
    reset_scan_records();
    runtest_ = RuntestParameters{};
}

void Player::begin_esc_loop_display() {
    host_.set_status("in ESC loop ... hit ESC");
    host_.set_busy_cursor(true);
    host_.progress_set_visible(false);
    control_.esc_loop_active = true;
    control_.looping_window_active = true;
    host_.show_looping_window();
    looping_window_shown_ = true;
}

void Player::end_esc_loop_display() {
    control_.esc_loop_active = false;
    control_.looping_window_active = false;
    host_.close_looping_window();
    looping_window_shown_ = false;
    host_.progress_set_visible(true);
    host_.set_busy_cursor(false);
    host_.repaint();
}

void Player::begin_pass() {
    statistics_.full_svf_would_play = false;
    full_svf_ = host_.options().full_svf;
    loops_.clear();
    mismatches_.set_device(chain_padding_ != nullptr ? "chain device " + std::to_string(chain_padding_->target) : "");
    if (chain_bits_ != nullptr) chain_bits_->reset();

    logging_enabled_ = host_.options().logging;
    if (logging_enabled_) log_.create(run::log_file_name);
    reader_.set_log(logging_enabled_ ? &log_ : nullptr);

    reset_player_state();
    current_command_.clear();
    binary_reported_ = false;
}

void Player::open_program(const std::string& file_name) {
    reader_.open(file_name);
    // Each pass starts at the Options page's TCK, whatever a FREQUENCY of the last one set.
    if (full_svf_) {
        if (tck_changed_ && engine_.connected()) restore_option_tck();
        else tck_hz_ = option_tck_hz();
    }
}

Player::Step Player::play_command(run::PassFrame& frame) {
    if (logging_enabled_) log_.line_end();
    if (!reader_.read_token(keyword_token_)) {
        if (reader_.met_binary()) {
            current_command_.clear();  // the keyword was the binary token
            report_binary_file();
        }
        return Step::NothingRead;
    }
    // An empty statement (a blank before a ";", or ";;") says nothing in Full SVF.
    if (full_svf_ && keyword_token_.empty() && reader_.statement_ended()) return Step::NothingRead;
    current_command_ = keyword_token_;

    frame.count_command();

    // the keyword and the terminator that ended it are behind the reading position
    statement_start_ = reader_.position() - static_cast<std::int64_t>(keyword_token_.size()) - 1;
    keyword_ended_statement_ = reader_.statement_ended();
    reader_.begin_statement();
    bool stop = false;
    const Statement* statement = find_statement(current_command_);
    if (statement == nullptr) report_error("UNKNOWN COMMAND or KEYWORD");
    else if (statement->handler == nullptr) stop = true;  // END: nothing after it is read
    else (this->*statement->handler)();
    if (reader_.met_binary()) {
        report_binary_file();
        stop = true;
    }

    if (host_.options().on_scan_error == run::OnScanError::Stop && statistics_.error_count > 0) stop = true;
    return stop ? Step::Stop : Step::Played;
}

void Player::link_lost() {
    loops_.clear();
    end_esc_loop_display();
}

void Player::close_program() {
    reader_.close();
    if (looping_window_shown_) end_esc_loop_display();
}

void Player::end_pass(bool failed) {
    if (!logging_enabled_) return;
    if (!failed) {
        log_.close();
        return;
    }
    // after a failure the log is closed as far as it can be; the failure is what is told
    if (log_.is_open()) {
        try {
            log_.close();
        } catch (...) {
        }
    }
}

void Player::run_syntax_check() { run::run_syntax_check(host_, *this); }

void Player::do_svf_file() { run::run_program_file(host_, control_, *this); }

}  // namespace tapsmith::svf
