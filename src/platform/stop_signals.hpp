// StopSignals: the signals that ask a supervising process to stop (SIGTERM, SIGHUP, SIGINT)
// caught and counted while the object lives, and a write to a closed pipe made a failing write
// (EPIPE) instead of the end of the process.
#pragma once

namespace tapsmith::platform {

// At most one object at a time. The signals are caught, not ignored: a program started while it
// lives gets their defaults. The handlers in place before come back when it goes.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // How many stop signals have come since the object was made.
    int count() const;
    // The first that came (its number), 0 before any.
    int first() const;
    // Its name, "SIGTERM", "SIGHUP" or "SIGINT"; "" before any.
    const char* first_name() const;
};

}  // namespace tapsmith::platform
