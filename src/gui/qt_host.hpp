// QtHost: the player's host in the main window: report memo, status bar, progress bar,
// message boxes, the busy cursor and the looping window.
//
// The status texts and progress steps that a pass gives every few statements are kept and
// shown together at most every display_interval, from poll_events, and at once by any other
// call (repaint, message boxes, the progress calls, ...): the window then always shows the
// latest of them when it paints, and a pass of many short statements does not spend its time
// drawing the bar. flush_display shows them now. poll_events lets the window process its
// messages at most every poll_interval: Abort and ESC still take effect within a few
// milliseconds, and a pass does not spend its time asking an empty queue.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "pass/host.hpp"

namespace tapsmith::gui {

class MainWindow;

class QtHost final : public run::Host {
public:
    explicit QtHost(MainWindow& form) : form_(form) {}

    // Seams for tests: when set, message boxes and questions are answered here instead of
    // opening a modal box.
    std::function<void(run::MessageKind, const std::string&)> message_override;
    std::function<bool(const std::string&, const std::string&)> question_override;

    void report_line(std::string_view text) override;
    void clear_report() override;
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
    void set_busy_cursor(bool busy) override;
    void show_looping_window() override;
    void close_looping_window() override;
    void repaint() override;
    void set_abort_button_visible(bool visible) override;
    void poll_events() override;
    const run::RunOptions& options() const override;

    void flush_display();

    static constexpr std::chrono::milliseconds display_interval{40};
    static constexpr std::chrono::milliseconds poll_interval{5};

private:
    MainWindow& form_;
    bool busy_ = false;
    std::string pending_status_;
    bool status_pending_ = false;
    std::uint32_t pending_steps_ = 0;
    // The bar counts `units_` a step (1000 while the steps are few enough for an int), so that
    // a long scan can move it within its statement's step.
    void render_progress();
    std::int64_t progress_max_ = 100;
    std::int64_t progress_position_ = -1;  // a fresh bar shows nothing
    std::int64_t progress_units_ = 1;
    std::int64_t progress_within_ = 0;  // units of the step in progress
    std::chrono::steady_clock::time_point displayed_at_{};
    std::chrono::steady_clock::time_point polled_at_{};
};

}  // namespace tapsmith::gui
