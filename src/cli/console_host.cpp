// ConsoleHost: standard output, standard error and the terminal.
#include "cli/console_host.hpp"

#include <cstdio>
#include <iostream>

#include "platform/files.hpp"

namespace tapsmith::cli {

ConsoleHost::ConsoleHost(const run::RunOptions& options, std::optional<bool> answer, bool quiet, bool verbose,
                         const volatile std::sig_atomic_t* interrupted)
    : options_(options), answer_(answer), quiet_(quiet), verbose_(verbose), interrupted_(interrupted),
      stdin_tty_(platform::is_terminal(platform::StandardStream::Input)),
      stderr_tty_(platform::is_terminal(platform::StandardStream::Errors)) {}

ConsoleHost::~ConsoleHost() { close_looping_window(); }

void ConsoleHost::report_line(std::string_view text) {
    if (keep_report_) report_.emplace_back(text);
    if (quiet_) return;
    clear_progress_line();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void ConsoleHost::clear_report() { report_.clear(); }

bool ConsoleHost::live_line(std::string_view text) {
    if (verbose_ && !quiet_) {
        clear_progress_line();
        std::fflush(stdout);
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    return false;
}

void ConsoleHost::scan_mismatch(const jtag::ScanMismatch& mismatch) {
    if (collector_ != nullptr) collector_->add(mismatch);
    if (!explain_) return;
    clear_progress_line();
    std::fflush(stdout);
    for (const std::string& line : jtag::explain_mismatch(mismatch)) std::fprintf(stderr, "%s\n", line.c_str());
}

void ConsoleHost::set_status(std::string_view text) {
    if (!verbose_ || text.empty()) return;
    clear_progress_line();
    std::fflush(stdout);
    std::fprintf(stderr, "status: %.*s\n", static_cast<int>(text.size()), text.data());
}

void ConsoleHost::progress_set_max(std::uint32_t max) { progress_max_ = max; }
void ConsoleHost::progress_set_position(std::uint32_t position) {
    progress_position_ = position;
    // a JAM/STAPL player's progress comes as positions alone
    tell_progress(false);
}
void ConsoleHost::progress_to_max() {
    progress_position_ = progress_max_;
    tell_progress(true);
    clear_progress_line();
}
void ConsoleHost::progress_set_visible(bool visible) {
    progress_visible_ = visible;
    if (!visible) clear_progress_line();
}

void ConsoleHost::progress_within_step(std::uint32_t per_mille) {
    progress_within_ = per_mille;
    tell_progress(false);
    if (!stderr_tty_ || quiet_ || !progress_visible_) return;
    draw_progress();
}

void ConsoleHost::progress_step() {
    ++progress_position_;
    progress_within_ = 0;
    if ((progress_position_ & 15u) == 0) tell_progress(false);
    if (!stderr_tty_ || quiet_ || !progress_visible_ || (progress_position_ & 255u) != 0) return;
    draw_progress();
}

void ConsoleHost::draw_progress() {
    const auto now = std::chrono::steady_clock::now();
    if (progress_shown_ && now - progress_drawn_ < std::chrono::milliseconds(100)) return;
    progress_drawn_ = now;
    std::fflush(stdout);
    if (progress_max_ > 0) {
        const unsigned percent = progress_position_ >= progress_max_
                                     ? 100u
                                     : static_cast<unsigned>(100ull * progress_position_ / progress_max_);
        if (progress_within_ > 0)  // a long scan of the statement in progress
            std::fprintf(stderr, "\r  statement %u of %u  %3u%%  scan %3u%% ", progress_position_, progress_max_,
                         percent, progress_within_ / 10);
        else std::fprintf(stderr, "\r  statement %u of %u  %3u%% ", progress_position_, progress_max_, percent);
    } else {
        std::fprintf(stderr, "\r  statement %u ", progress_position_);
    }
    std::fflush(stderr);
    progress_shown_ = true;
}

void ConsoleHost::tell_progress(bool now_due) {
    if (progress_fd_ < 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!now_due && now - progress_told_ < std::chrono::milliseconds(100)) return;
    progress_told_ = now;
    char line[48];
    const int n = std::snprintf(line, sizeof line, "%u %u\n", progress_position_, progress_max_);
    // the station reads as it goes; a full pipe drops a line rather than hold the run up
    platform::write_file(progress_fd_, line, static_cast<std::size_t>(n));
}

void ConsoleHost::clear_progress_line() {
    if (!progress_shown_) return;
    std::fputs("\r\033[K", stderr);
    progress_shown_ = false;
}

void ConsoleHost::show_message(run::MessageKind kind, std::string_view text) {
    if (text == "File Not Found") file_missing_ = true;
    if (kind != run::MessageKind::Plain && first_message_.empty()) first_message_ = text;
    clear_progress_line();
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    if (kind == run::MessageKind::Plain && stdin_tty_) {
        // USER_PROMPT: the operator closes the box with Enter
        std::fputs("(press Enter to continue) ", stderr);
        std::fflush(stderr);
        std::string ignored;
        std::getline(std::cin, ignored);
    }
}

bool ConsoleHost::ask_yes_no(std::string_view caption, std::string_view text) {
    clear_progress_line();
    std::fflush(stdout);
    if (stdin_tty_) {
        for (;;) {
            std::fprintf(stderr, "%.*s: %.*s [y/n] ", static_cast<int>(caption.size()), caption.data(),
                         static_cast<int>(text.size()), text.data());
            std::fflush(stderr);
            std::string line;
            if (!std::getline(std::cin, line)) break;
            if (line == "y" || line == "Y" || line == "yes" || line == "YES" || line == "Yes") return true;
            if (line == "n" || line == "N" || line == "no" || line == "NO" || line == "No") return false;
        }
    }
    const bool yes = answer_.value_or(false);
    std::fprintf(stderr, "%.*s: %.*s -> %s%s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data(), yes ? "Yes" : "No",
                 answer_ ? " (--answer)" : " (no terminal and no --answer)");
    return yes;
}

void ConsoleHost::show_looping_window() {
    if (looping_) return;
    looping_ = true;
    clear_progress_line();
    std::fflush(stdout);
    if (!stdin_tty_) {
        std::fputs("LOOP TO_ESC: no terminal to press ESC on; the loop ends after one run of its block\n", stderr);
        if (control_ != nullptr) control_->escape_looping();
        return;
    }
    std::fputs("Looping until you hit the 'ESC' key (or Enter) ...\n", stderr);
    terminal_keys_.begin();
}

void ConsoleHost::close_looping_window() {
    if (!looping_) return;
    looping_ = false;
    terminal_keys_.end();
}

void ConsoleHost::poll_events() {
    if (interrupted_ != nullptr && *interrupted_ != 0 && !aborted_) {
        aborted_ = true;
        if (control_ != nullptr) control_->request_abort();
    }
    if (looping_ && stdin_tty_ && control_ != nullptr) {
        std::string keys;
        terminal_keys_.take(keys);
        for (const char key : keys)
            if (key == 27 || key == '\n' || key == '\r') control_->escape_looping();
    }
}

}  // namespace tapsmith::cli
