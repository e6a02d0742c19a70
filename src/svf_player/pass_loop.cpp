// The pass loop: one pass over the program file, the dispatch of statements to their
// handlers, the stop rules and the closing statistics; the run procedure of an SVF file.
#include <charconv>
#include <cstring>

#include "jtag_io/adapter.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

// "Verifying Commands: " and the count, built on the stack: nothing is allocated per statement.
void show_verifying_status(Host& host, std::uint32_t count) {
    constexpr std::string_view prefix = "Verifying Commands: ";
    char text[prefix.size() + 10];
    std::memcpy(text, prefix.data(), prefix.size());
    const char* const end = std::to_chars(text + prefix.size(), text + sizeof text, count).ptr;
    host.set_status(std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace

Player::Player(Host& host, jtag_io::Adapter& adapter, platform::Clock& clock)
    : host_(host), adapter_(adapter), clock_(clock), hex_digits_(hex_digit_capacity) {
    adapter_.set_syntax_pass_flag(&state_.syntax_pass);
}

void Player::request_abort() {
    state_.esc_loop_active = false;
    state_.abort_requested = true;
}

void Player::reset_player_state() {
    PlayerState& s = state_;
    s.trst_absent = false;
    s.end_dr_state = adapter_rti;
    s.end_ir_state = adapter_rti;
    reset_scan_records();
    s.runtest_parameters = RuntestParameters{};
}

void Player::begin_esc_loop_display() {
    host_.set_status("in ESC loop ... hit ESC");
    host_.set_busy_cursor(true);
    host_.progress_set_visible(false);
    state_.esc_loop_active = true;
    state_.looping_window_active = true;
    host_.show_looping_window();
    looping_window_shown_ = true;
}

void Player::end_esc_loop_display() {
    state_.esc_loop_active = false;
    state_.looping_window_active = false;
    host_.close_looping_window();
    looping_window_shown_ = false;
    host_.progress_set_visible(true);
    host_.set_busy_cursor(false);
    host_.repaint();
}

void Player::dispatch(std::uint8_t index) {
    PlayerState& s = state_;
    switch (index) {
    case 0: do_enddr(); break;
    case 1: do_endir(); break;
    case 2: report_error(2, "FREQUENCY not yet implemented"); break;
    case 3: do_header_trailer(s.hdr_record, "HDR"); break;
    case 4: do_header_trailer(s.hir_record, "HIR"); break;
    case 5: report_error(2, "PIO not yet implemented"); break;
    case 6: report_error(2, "PIOMAP not yet implemented"); break;
    case 7: do_runtest(); break;
    case 8: do_sdr(); break;
    case 9: do_sir(); break;
    case 10: do_state(); break;
    case 11: do_header_trailer(s.tdr_record, "TDR"); break;
    case 12: do_header_trailer(s.tir_record, "TIR"); break;
    case 13: do_trst(); break;
    case 14: do_loop(); break;
    case 15: do_end_loop(); break;
    case 16: do_user_prompt(); break;
    case 17: do_user_query(); break;
    default: break;  // 18 END is handled by the loop; 19 was reported by lookup_keyword
    }
}

void Player::run_pass() {
    PlayerState& s = state_;
    s.error_count = 0;
    s.statement_ended = true;
    s.abort_requested = false;
    s.loop_top = -1;

    s.logging_enabled = host_.options().logging;
    if (s.logging_enabled) s.log_file.create(log_file_name);

    reset_player_state();
    s.current_command.clear();

    const std::string file_name = host_.options().file_name;
    if (!platform::file_exists(file_name)) {
        host_.show_message(MessageKind::Error, "File Not Found");
        if (s.logging_enabled) s.log_file.close();
        return;
    }

    report_line(s.syntax_pass ? "SYNTAX CHECK" : "RUNNING");

    try {
        s.source_file.open(file_name, s.source_eof);
        s.command_count = 0;
        s.line_number = 1;
        bool stop = false;

        while (!s.source_eof && !stop && !s.abort_requested) {
            if (s.logging_enabled) s.log_file.line_end();
            if (!read_token(keyword_token_)) continue;
            s.current_command = keyword_token_;

            ++s.command_count;
            if (s.command_count % 16 == 0) host_.poll_events();
            if (s.syntax_pass) {
                if (s.command_count % 8 == 0) show_verifying_status(host_, s.command_count);
            } else if (!s.esc_loop_active) {
                host_.progress_step();
            }

            s.statement_ended = false;
            const std::uint8_t index = lookup_keyword(s.current_command);
            if (index == 18) stop = true;  // END: nothing after it is read
            else dispatch(index);

            if (host_.options().on_scan_error == 0 && s.error_count > 0) stop = true;

            if (adapter_.adapter_check_error() != 0) {
                stop = true;
                s.loop_top = -1;
                adapter_.adapter_connection_lost();
                end_esc_loop_display();
            }
        }
    } catch (...) {
        // An input/output failure ends the run; leave no file open and no looping window.
        s.source_file.close();
        if (looping_window_shown_) end_esc_loop_display();
        if (s.logging_enabled && s.log_file.is_open()) {
            try {
                s.log_file.close();
            } catch (...) {
            }
        }
        throw;
    }

    s.source_file.close();
    if (looping_window_shown_) end_esc_loop_display();
    if (!s.syntax_pass) host_.progress_to_max();
    if (s.abort_requested) report_line("*** USER ABORTED ***");
    report_line("");
    report_line("Commands: " + std::to_string(s.command_count));
    report_line("Lines:    " + std::to_string(s.line_number));
    report_line("Errors:   " + std::to_string(s.error_count));
    if (s.logging_enabled) s.log_file.close();
}

void Player::run_syntax_check() {
    host_.set_status("Verifying Syntax ...");
    host_.repaint();
    state_.syntax_pass = true;
    run_pass();
    report_line("");
}

void Player::do_svf_file() {
    PlayerState& s = state_;
    s.abort_requested = false;
    host_.set_abort_button_visible(true);
    host_.clear_report();
    host_.set_status("");
    host_.repaint();
    host_.progress_set_position(0);

    if (host_.options().syntax_check) run_syntax_check();

    if (!host_.options().execute) {
        host_.set_status(s.error_count > 0 ? "ERRORS found, check REPORT page" : "No errors found.");
        host_.repaint();
        return;
    }

    if (s.abort_requested) {
        host_.set_abort_button_visible(false);
        s.abort_requested = false;
    } else {
        host_.set_status("Programming ...       ");
        host_.repaint();
        host_.progress_set_max(s.command_count);
        s.syntax_pass = false;
        run_pass();
    }

    host_.set_status("Done      ");
    host_.repaint();
    if (s.error_count > 0) {
        host_.set_status("ERRORS found, check REPORT page");
        host_.repaint();
    }
    host_.set_abort_button_visible(false);
    s.abort_requested = false;
}

}  // namespace tapsmith::svf
