// Stop signals on POSIX: SIGINT, SIGTERM and SIGHUP to a handler, SIGPIPE ignored, SIGCHLD at
// its default.
#include "platform/stop_signals.hpp"

#include <csignal>

namespace tapsmith::platform {

namespace {

void set_disposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: an interrupted wait returns EINTR
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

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

}  // namespace tapsmith::platform
