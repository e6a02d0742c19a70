// ProgressDisplay: what a run shows of its progress, and where it lets the window breathe.
#pragma once

#include <cstdint>
#include <string_view>

namespace tapsmith::run {

// Implemented by the window, by tapsmith-cli (a progress line on a terminal) and by the tests.
// Called on the one thread that runs the pass.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;

    // The status bar's simple text.
    virtual void set_status(std::string_view text) = 0;

    // Progress bar: minimum is always 0.
    virtual void progress_set_max(std::uint32_t max) = 0;
    virtual void progress_set_position(std::uint32_t position) = 0;
    virtual void progress_to_max() = 0;
    virtual void progress_step() = 0;
    virtual void progress_set_visible(bool visible) = 0;

    // The hourglass (true) or the default cursor (false).
    virtual void set_busy_cursor(bool busy) = 0;
    // The looping window of an ESC loop: shown without being modal, then closed.
    virtual void show_looping_window() = 0;
    virtual void close_looping_window() = 0;
    // Redraw the main window now.
    virtual void repaint() = 0;
    // The Abort button, shown while an SVF run is in progress.
    virtual void set_abort_button_visible(bool visible) = 0;

    // Let the window process its pending messages; this is where Abort and ESC reach a pass
    // (through the run's RunControl).
    virtual void poll_events() = 0;
};

}  // namespace tapsmith::run
