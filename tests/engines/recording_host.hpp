// RecordingHost: a Host for tests that writes every call as a text line and answers
// questions from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pass/host.hpp"

namespace tapsmith::testing {

class RecordingHost : public run::Host {
public:
    run::RunOptions opts;
    std::vector<std::string> report;             // the report memo
    std::vector<std::string> events;             // every other call, e.g. "status: Done      "
    std::vector<std::string> messages;           // message box texts, in order
    std::vector<jtag::ScanMismatch> mismatches;  // copies of the records of failed scans
    std::vector<std::size_t> mismatch_at;        // the report's size when each came
    std::deque<bool> answers;                    // answers to ask_yes_no; No when empty
    std::uint32_t progress_max = 0;
    std::uint32_t progress_position = 0;
    std::vector<std::uint32_t> within_step;  // the thousandths of long scans, in order
    bool progress_visible = true;
    bool busy = false;
    bool looping_window_shown = false;
    // Called from poll_events (a test presses Abort or ESC here).
    std::function<void()> on_poll;
    int polls = 0;

    void report_line(std::string_view text) override { report.emplace_back(text); }
    void clear_report() override { report.clear(); }
    void scan_mismatch(const jtag::ScanMismatch& m) override {
        mismatches.push_back(m);
        mismatch_at.push_back(report.size());
    }
    void set_status(std::string_view text) override { events.push_back("status: " + std::string(text)); }
    void progress_set_max(std::uint32_t max) override { progress_max = max; }
    void progress_set_position(std::uint32_t p) override { progress_position = p; }
    void progress_to_max() override { progress_position = progress_max; }
    void progress_step() override { ++progress_position; }
    void progress_set_visible(bool v) override { progress_visible = v; }
    void progress_within_step(std::uint32_t per_mille) override { within_step.push_back(per_mille); }
    void show_message(run::MessageKind, std::string_view text) override {
        messages.emplace_back(text);
        events.push_back("message: " + std::string(text));
    }
    bool ask_yes_no(std::string_view caption, std::string_view text) override {
        events.push_back("ask: " + std::string(caption) + ": " + std::string(text));
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void set_busy_cursor(bool b) override { busy = b; }
    void show_looping_window() override {
        looping_window_shown = true;
        events.emplace_back("looping window shown");
    }
    void close_looping_window() override {
        looping_window_shown = false;
        events.emplace_back("looping window closed");
    }
    void repaint() override {}
    void set_abort_button_visible(bool v) override { events.push_back(v ? "abort shown" : "abort hidden"); }
    void poll_events() override {
        ++polls;
        if (on_poll) on_poll();
    }
    const run::RunOptions& options() const override { return opts; }
};

}  // namespace tapsmith::testing
