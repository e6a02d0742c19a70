// RunControl: the operator's requests that reach a running pass: Abort and the two ESC keys.
#pragma once

namespace tapsmith::run {

// Owned by the front end, which sets the flags from its handlers (the Abort button, ESC on the
// main window or on the looping window, Ctrl-C); the player reads and clears them at its fixed
// points. One thread: the handlers run inside poll_events.
class RunControl {
public:
    // The Abort button: the pass stops after its current statement, and an ESC loop ends.
    void request_abort() {
        esc_loop_active = false;
        abort_requested = true;
    }
    // ESC on the main window.
    void escape_main() { esc_loop_active = false; }
    // ESC on the looping window.
    void escape_looping() { looping_window_active = false; }

    bool abort_requested = false;
    // An ESC loop runs while both are set; either ESC clears one of them.
    bool esc_loop_active = false;
    bool looping_window_active = false;
};

}  // namespace tapsmith::run
