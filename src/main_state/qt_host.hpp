// QtHost: the player's host in the main window: report memo, status bar, progress bar,
// message boxes, the busy cursor and the looping window.
#pragma once

#include <functional>

#include "svf_player/host.hpp"

namespace tapsmith::gui {

class TForm1;

class QtHost final : public svf::Host {
public:
    explicit QtHost(TForm1& form) : form_(form) {}

    // Seams for tests: when set, message boxes and questions are answered here instead of
    // opening a modal box.
    std::function<void(svf::MessageKind, const std::string&)> message_override;
    std::function<bool(const std::string&, const std::string&)> question_override;

    void report_line(std::string_view text) override;
    void clear_report() override;
    void set_status(std::string_view text) override;
    void progress_set_max(std::uint32_t max) override;
    void progress_set_position(std::uint32_t position) override;
    void progress_to_max() override;
    void progress_step() override;
    void progress_set_visible(bool visible) override;
    void show_message(svf::MessageKind kind, std::string_view text) override;
    bool ask_yes_no(std::string_view caption, std::string_view text) override;
    void set_busy_cursor(bool busy) override;
    void show_looping_window() override;
    void close_looping_window() override;
    void repaint() override;
    void set_abort_button_visible(bool visible) override;
    void poll_events() override;
    const svf::RunOptions& options() const override;

private:
    TForm1& form_;
    bool busy_ = false;
};

}  // namespace tapsmith::gui
