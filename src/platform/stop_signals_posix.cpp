// StopSignals on sigaction.
#include "platform/stop_signals.hpp"

#include <signal.h>

#include <array>
#include <csignal>

namespace tapsmith::platform {

namespace {

// What the handler may touch: the process has one set of handlers, so the state is the process's.
volatile std::sig_atomic_t stop_count = 0;
volatile std::sig_atomic_t first_stop = 0;

constexpr std::array<int, 4> caught = {SIGTERM, SIGHUP, SIGINT, SIGPIPE};
std::array<struct sigaction, caught.size()> previous{};

extern "C" void on_stop(int signal) {
    if (first_stop == 0) first_stop = signal;
    stop_count = stop_count + 1;
}

// SIGPIPE only needs to be caught: the write that met the closed pipe then fails with EPIPE.
extern "C" void on_pipe(int) {}

}  // namespace

StopSignals::StopSignals() {
    stop_count = 0;
    first_stop = 0;
    for (std::size_t k = 0; k < caught.size(); ++k) {
        struct sigaction action {};
        action.sa_handler = caught[k] == SIGPIPE ? on_pipe : on_stop;
        sigemptyset(&action.sa_mask);
        // no SA_RESTART: a blocking read or wait returns, so that the signal is seen at once
        ::sigaction(caught[k], &action, &previous[k]);
    }
}

StopSignals::~StopSignals() {
    for (std::size_t k = 0; k < caught.size(); ++k) ::sigaction(caught[k], &previous[k], nullptr);
}

int StopSignals::count() const { return stop_count; }

int StopSignals::first() const { return first_stop; }

const char* StopSignals::first_name() const {
    switch (first_stop) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "";
    }
}

}  // namespace tapsmith::platform
