// QuietHost: a front end for the fuzz targets that shows nothing and answers No; a target
// overrides what its player needs (the polls that press Abort, questions, the looping window).
#pragma once

#include "pass/host.hpp"
#include "run/run_control.hpp"

namespace tapsmith::fuzzing {

class QuietHost : public run::Host {
public:
    run::RunOptions opts;
    run::RunControl control;

    void report_line(std::string_view) override {}
    void clear_report() override {}
    void set_status(std::string_view) override {}
    void progress_set_max(std::uint32_t) override {}
    void progress_set_position(std::uint32_t) override {}
    void progress_to_max() override {}
    void progress_step() override {}
    void progress_set_visible(bool) override {}
    void progress_within_step(std::uint32_t) override {}
    void show_message(run::MessageKind, std::string_view) override {}
    bool ask_yes_no(std::string_view, std::string_view) override { return false; }
    void set_busy_cursor(bool) override {}
    void show_looping_window() override {}
    void close_looping_window() override {}
    void repaint() override {}
    void set_abort_button_visible(bool) override {}
    void poll_events() override {}
    const run::RunOptions& options() const override { return opts; }
};

}  // namespace tapsmith::fuzzing
