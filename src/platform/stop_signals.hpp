// Stop signals: how a process is asked from outside to stop, and the signal settings every
// process of the tool starts from.
#pragma once

namespace tapsmith::platform {

// Called in signal context with the signal's number (on Windows on a thread of the system's,
// SIGINT for Ctrl-C and Ctrl-Break, SIGTERM for a closed console, a log-off or a shut-down): it
// may only set a std::sig_atomic_t flag, write a fixed text (write_stop_notice) and end the
// process (end_by_stop_request).
using StopHandler = void (*)(int signal);

// From a StopHandler: `size` bytes of `text` to standard error, unbuffered.
void write_stop_notice(const char* text, unsigned size);
// From a StopHandler: ends the process as the request `signal` does when nothing handles it
// (POSIX: its default put back and raised again; Windows: the exit status of a Ctrl-C).
[[noreturn]] void end_by_stop_request(int signal);

// Which requests reach the handler.
enum class StopRequests {
    Interrupt,  // Ctrl-C alone
    Any,        // Ctrl-C, a request to terminate and a hang-up of the terminal
};

// At the start of the program: a write to a closed pipe fails with an error that the writer
// reports instead of ending the program, and the children it starts can be waited for whatever
// the parent process left set.
void set_start_signals();

// Routes the requests of `which` to `on_stop` (the others keep what they had). A wait in a system
// call that such a request interrupts ends early, so that the flag is seen soon.
void catch_stop_requests(StopHandler on_stop, StopRequests which);

// For a process that supervises others: from the call on, every stop request (of any kind) is
// counted in place of any handler, so that each one is seen and none ends the process. The count
// starts again at 0.
void count_stop_requests();
// The requests counted since count_stop_requests.
int stop_request_count();
// The signal of the first of them; 0 before any.
int first_stop_request();
// "SIGINT", "SIGTERM" or "SIGHUP" (not on Windows) for a stop request's signal; "" for any other.
const char* stop_request_name(int signal);

}  // namespace tapsmith::platform
