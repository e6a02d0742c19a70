// ConsoleHost: the host of tapsmith-cli; the report on standard output, message boxes and
// questions on standard error and the terminal.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "pass/host.hpp"
#include "platform/console.hpp"
#include "production/mismatch_json.hpp"

#include "run/run_control.hpp"

namespace tapsmith::cli {

class ConsoleHost final : public run::Host {
public:
    // `interrupted` is set by the SIGINT handler; poll_events turns it into an Abort.
    ConsoleHost(const run::RunOptions& options, std::optional<bool> answer, bool quiet, bool verbose,
                const volatile std::sig_atomic_t* interrupted);
    ~ConsoleHost() override;

    // The run's control, which Ctrl-C (Abort) and ESC or Enter in an ESC loop act on.
    void attach(run::RunControl* control) { control_ = control; }

    // Lines kept for the text report (only while keep_report is set).
    void keep_report(bool keep) { keep_report_ = keep; }
    const std::vector<std::string>& report() const { return report_; }
    // --explain: after the report lines of each failed scan, its differing bits on standard error.
    void set_explain(bool explain) { explain_ = explain; }
    // --result, --result-log: every failed scan also goes to `collector` (null: none).
    void set_mismatch_collector(MismatchCollector* collector) { collector_ = collector; }
    // A station's slot: the progress goes to `fd` as lines "POSITION MAX", at most ten a second
    // and at the end of the pass (-1: none).
    void set_progress_fd(int fd) { progress_fd_ = fd; }
    bool aborted() const { return aborted_; }
    // A pass found no program file (it was removed or renamed during the run).
    bool file_missing() const { return file_missing_; }
    // The first message box's text that was no prompt (an adapter's reason comes before
    // "Connection to TARGET has been lost"), for the record.
    const std::string& first_message() const { return first_message_; }

    void report_line(std::string_view text) override;
    void clear_report() override;
    // A JAM/STAPL player's line as it comes: on standard error with --verbose, else nowhere; the
    // report on standard output shows it once, where its file is copied.
    bool live_line(std::string_view text) override;
    void scan_mismatch(const jtag::ScanMismatch& mismatch) override;
    void set_status(std::string_view text) override;
    void progress_set_max(std::uint32_t max) override;
    void progress_set_position(std::uint32_t position) override;
    void progress_to_max() override;
    void progress_step() override;
    void progress_set_visible(bool visible) override;
    void progress_within_step(std::uint32_t per_mille) override;
    void show_message(run::MessageKind kind, std::string_view text) override;
    bool ask_yes_no(std::string_view caption, std::string_view text) override;
    void set_busy_cursor(bool) override {}
    void show_looping_window() override;
    void close_looping_window() override;
    void repaint() override {}
    void set_abort_button_visible(bool) override {}
    void poll_events() override;
    const run::RunOptions& options() const override { return options_; }

    // Erases the progress line before anything else is written to standard error.
    void clear_progress_line();

private:
    void draw_progress();
    // The progress line for a station, when one is due (or `now_due`).
    void tell_progress(bool now_due);

    run::RunOptions options_;
    std::optional<bool> answer_;
    bool quiet_;
    bool verbose_;
    const volatile std::sig_atomic_t* interrupted_;
    run::RunControl* control_ = nullptr;
    bool stdin_tty_;
    bool stderr_tty_;
    bool keep_report_ = false;
    bool explain_ = false;
    MismatchCollector* collector_ = nullptr;
    int progress_fd_ = -1;
    std::chrono::steady_clock::time_point progress_told_{};
    std::vector<std::string> report_;
    bool aborted_ = false;
    bool file_missing_ = false;
    std::string first_message_;

    std::uint32_t progress_max_ = 0;
    std::uint32_t progress_position_ = 0;
    std::uint32_t progress_within_ = 0;  // thousandths of the step in progress
    bool progress_visible_ = true;
    bool progress_shown_ = false;
    std::chrono::steady_clock::time_point progress_drawn_{};

    bool looping_ = false;
    platform::TerminalKeys terminal_keys_;
};

}  // namespace tapsmith::cli
