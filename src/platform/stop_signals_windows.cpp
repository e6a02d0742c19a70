// Stop requests on Windows: the console's control events through SetConsoleCtrlHandler. Ctrl-C
// and Ctrl-Break come as SIGINT; a closed console, a log-off and a shut-down as SIGTERM.
#include "platform/stop_signals.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace tapsmith::platform {

namespace {

// The handler runs on a thread of the system's: what it reads is the process's, as a POSIX
// signal handler's is.
std::atomic<StopHandler> stop_handler{nullptr};
std::atomic<bool> any_request{false};
std::atomic<int> request_count{0};
std::atomic<int> first_request{0};

// A process ended by Ctrl-C has this exit status when nothing handles it.
constexpr UINT control_c_exit = 0xC000013AU;

BOOL WINAPI on_console_event(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signal = SIGINT; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (!any_request.load()) return FALSE;
        signal = SIGTERM;
        break;
    default: return FALSE;
    }
    const StopHandler handler = stop_handler.load();
    if (handler == nullptr) return FALSE;
    handler(signal);
    return TRUE;
}

void count_request(int signal) {
    int none = 0;
    first_request.compare_exchange_strong(none, signal);
    request_count.fetch_add(1);
}

}  // namespace

void write_stop_notice(const char* text, unsigned size) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, size, &written, nullptr);
}

void end_by_stop_request(int /*signal*/) { ::ExitProcess(control_c_exit); }

// Nothing to set: Windows has no broken-pipe signal (a write to a closed pipe fails with an
// error), and a process's children are waited for by their handles.
void set_start_signals() {}

void catch_stop_requests(StopHandler on_stop, StopRequests which) {
    stop_handler.store(on_stop);
    any_request.store(which == StopRequests::Any);
    // A process started without Ctrl-C (CREATE_NEW_PROCESS_GROUP) gets it back.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void count_stop_requests() {
    request_count.store(0);
    first_request.store(0);
    catch_stop_requests(count_request, StopRequests::Any);
}

int stop_request_count() { return request_count.load(); }

int first_stop_request() { return first_request.load(); }

const char* stop_request_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "";
    }
}

}  // namespace tapsmith::platform
