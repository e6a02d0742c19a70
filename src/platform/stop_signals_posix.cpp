// Stop signals on POSIX: SIGINT, SIGTERM and SIGHUP to a handler, SIGPIPE ignored, SIGCHLD at
// its default.
#include "platform/stop_signals.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace tapsmith::platform {

namespace {

// The count of count_stop_requests: a handler may touch nothing else, so it is the process's.
volatile std::sig_atomic_t request_count = 0;
volatile std::sig_atomic_t first_request = 0;

extern "C" void count_request(int signal) {
    if (first_request == 0) first_request = signal;
    request_count = request_count + 1;
}

void set_disposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: an interrupted wait returns EINTR
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void write_stop_notice(const char* text, unsigned size) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, size);
    (void)ignored;
}

void end_by_stop_request(int signal) {
    set_disposition(signal, SIG_DFL);
    // The handler's own signal is blocked while it runs: unblocked, the raised one ends the
    // process at once, by that signal.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void set_start_signals() {
    set_disposition(SIGPIPE, SIG_IGN);
    // an inherited SIG_IGN would let the kernel reap children before they are waited for
    set_disposition(SIGCHLD, SIG_DFL);
}

void catch_stop_requests(StopHandler on_stop, StopRequests which) {
    set_disposition(SIGINT, on_stop);
    if (which == StopRequests::Interrupt) return;
    set_disposition(SIGTERM, on_stop);
    set_disposition(SIGHUP, on_stop);
}

void count_stop_requests() {
    request_count = 0;
    first_request = 0;
    catch_stop_requests(count_request, StopRequests::Any);
}

int stop_request_count() { return request_count; }

int first_stop_request() { return first_request; }

const char* stop_request_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "";
    }
}

}  // namespace tapsmith::platform
