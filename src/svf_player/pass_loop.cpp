// The pass loop: one pass over the program file, the dispatch of statements to their
// handlers, the stop rules and the closing statistics; the run procedure of an SVF file.
#include <charconv>
#include <cstring>

#include "jtag_io/adapter.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "svf_player/player.hpp"
#include "svf_player/statements.hpp"

namespace tapsmith::svf {

namespace {

// "Verifying Commands: " and the count, built on the stack: nothing is allocated per statement.
void show_verifying_status(run::Host& host, std::uint32_t count) {
    constexpr std::string_view prefix = "Verifying Commands: ";
    char text[prefix.size() + 10];
    std::memcpy(text, prefix.data(), prefix.size());
    const char* const end = std::to_chars(text + prefix.size(), text + sizeof text, count).ptr;
    host.set_status(std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace

Player::Player(run::Host& host, run::RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock)
    : host_(host), control_(control), engine_(adapter, clock),
      memory_limit_(platform::physical_memory_bytes() / 2) {}

std::string error_line_prefix(std::uint32_t line_number, std::string_view command) {
    std::string line = "Line";
    line += line_number < 10 ? "   " : line_number < 100 ? "  " : " ";
    line += std::to_string(line_number);
    line += "  ";
    line += command;
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    return line;
}

void Player::report_error(std::string_view message, AfterError after) {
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
    if (after == AfterError::SkipStatement) reader_.skip_statement();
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

void Player::run_pass(PassMode mode) {
    mode_ = mode;
    jtag_io::Adapter& adapter = engine_.adapter();
    adapter.set_dry_run(syntax_pass());
    statistics_.error_count = 0;
    statistics_.full_svf_would_play = false;
    full_svf_ = host_.options().full_svf;
    control_.abort_requested = false;
    loops_.top = -1;

    logging_enabled_ = host_.options().logging;
    if (logging_enabled_) log_.create(run::log_file_name);
    reader_.set_log(logging_enabled_ ? &log_ : nullptr);

    reset_player_state();
    current_command_.clear();

    const std::string file_name = host_.options().file_name;
    if (!platform::file_exists(file_name)) {
        host_.show_message(run::MessageKind::Error, "File Not Found");
        if (logging_enabled_) log_.close();
        return;
    }

    host_.report_line(syntax_pass() ? "SYNTAX CHECK" : "RUNNING");

    try {
        reader_.open(file_name);
        statistics_.command_count = 0;
        // Each pass starts at the Options page's TCK, whatever a FREQUENCY of the last one set.
        if (full_svf_) {
            if (tck_changed_ && adapter.connection_state() != jtag_io::connection_not_connected) restore_option_tck();
            else tck_hz_ = host_.options().tck == run::TckSpeed::None ? run::tck_hz(run::TckSpeed::Mhz6)
                                                                      : run::tck_hz(host_.options().tck);
        }
        bool stop = false;

        while (!reader_.at_end() && !stop && !control_.abort_requested) {
            if (logging_enabled_) log_.line_end();
            if (!reader_.read_token(keyword_token_)) continue;
            // An empty statement (a blank before a ";", or ";;") says nothing in Full SVF.
            if (full_svf_ && keyword_token_.empty() && reader_.statement_ended()) continue;
            current_command_ = keyword_token_;

            const std::uint32_t count = ++statistics_.command_count;
            if (count % 16 == 0) host_.poll_events();
            if (syntax_pass()) {
                if (count % 8 == 0) show_verifying_status(host_, count);
            } else if (!control_.esc_loop_active) {
                host_.progress_step();
            }

            keyword_ended_statement_ = reader_.statement_ended();
            reader_.begin_statement();
            const Statement* statement = find_statement(current_command_);
            if (statement == nullptr) report_error("UNKNOWN COMMAND or KEYWORD");
            else if (statement->handler == nullptr) stop = true;  // END: nothing after it is read
            else (this->*statement->handler)();

            if (host_.options().on_scan_error == run::OnScanError::Stop && statistics_.error_count > 0)
                stop = true;

            if (adapter.adapter_check_error() != 0) {
                stop = true;
                loops_.top = -1;
                adapter.adapter_connection_lost();
                end_esc_loop_display();
            }
        }
    } catch (...) {
        // An input/output failure ends the run; leave no file open and no looping window.
        reader_.close();
        if (looping_window_shown_) end_esc_loop_display();
        if (logging_enabled_ && log_.is_open()) {
            try {
                log_.close();
            } catch (...) {
            }
        }
        throw;
    }

    reader_.close();
    if (looping_window_shown_) end_esc_loop_display();
    if (!syntax_pass()) host_.progress_to_max();
    if (control_.abort_requested) host_.report_line("*** USER ABORTED ***");
    host_.report_line("");
    host_.report_line("Commands: " + std::to_string(statistics_.command_count));
    host_.report_line("Lines:    " + std::to_string(reader_.line_number()));
    host_.report_line("Errors:   " + std::to_string(statistics_.error_count));
    if (logging_enabled_) log_.close();
}

void Player::run_syntax_check() {
    host_.set_status("Verifying Syntax ...");
    host_.repaint();
    run_pass(PassMode::SyntaxCheck);
    host_.report_line("");
}

void Player::do_svf_file() {
    control_.abort_requested = false;
    host_.set_abort_button_visible(true);
    host_.clear_report();
    host_.set_status("");
    host_.repaint();
    host_.progress_set_position(0);

    if (host_.options().syntax_check) run_syntax_check();

    if (!host_.options().execute) {
        host_.set_status(statistics_.error_count > 0 ? "ERRORS found, check REPORT page" : "No errors found.");
        host_.repaint();
        return;
    }

    if (control_.abort_requested) {
        host_.set_abort_button_visible(false);
        control_.abort_requested = false;
    } else {
        host_.set_status("Programming ...       ");
        host_.repaint();
        host_.progress_set_max(statistics_.command_count);
        run_pass(PassMode::Execute);
    }

    host_.set_status("Done      ");
    host_.repaint();
    if (statistics_.error_count > 0) {
        host_.set_status("ERRORS found, check REPORT page");
        host_.repaint();
    }
    host_.set_abort_button_visible(false);
    control_.abort_requested = false;
}

}  // namespace tapsmith::svf
