// The console on Windows: console handles, the C runtime's binary mode, the wide environment,
// and the console's key events.
#include "platform/console.hpp"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

namespace {

DWORD handle_number(StandardStream stream) {
    return stream == StandardStream::Input    ? STD_INPUT_HANDLE
           : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                              : STD_ERROR_HANDLE;
}

}  // namespace

bool is_terminal(StandardStream stream) {
    // A console's handle has a console mode; a file, a pipe and NUL (a character device that
    // _isatty would take for a terminal) have none.
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(handle_number(stream)), &mode) != 0;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        if (argc > 1) arguments.assign(argv + 1, argv + argc);
        return arguments;
    }
    for (int i = 1; i < count; ++i) arguments.push_back(to_utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void set_binary_output() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

void set_environment(const std::string& name, const std::string& value) {
    // Both the system's block (which children inherit) and the C runtime's copy (getenv).
    ::SetEnvironmentVariableW(to_utf16(name).c_str(), to_utf16(value).c_str());
    ::_wputenv_s(to_utf16(name).c_str(), to_utf16(value).c_str());
}

unsigned long process_id() { return ::GetCurrentProcessId(); }

void unset_environment(const std::string& name) {
    ::SetEnvironmentVariableW(to_utf16(name).c_str(), nullptr);
    ::_wputenv_s(to_utf16(name).c_str(), L"");
}

struct TerminalKeys::State {
    HANDLE input = INVALID_HANDLE_VALUE;
    DWORD saved_mode = 0;
    bool active = false;
};

TerminalKeys::TerminalKeys() : state_(std::make_unique<State>()) {}

TerminalKeys::~TerminalKeys() { end(); }

bool TerminalKeys::begin() {
    if (state_->active) return true;
    state_->input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(state_->input, &state_->saved_mode)) return false;
    const DWORD raw = state_->saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    state_->active = ::SetConsoleMode(state_->input, raw) != 0;
    return state_->active;
}

void TerminalKeys::end() {
    if (state_->active) ::SetConsoleMode(state_->input, state_->saved_mode);
    state_->active = false;
}

void TerminalKeys::take(std::string& keys) {
    if (!state_->active) return;
    for (;;) {
        DWORD waiting = 0;
        if (!::GetNumberOfConsoleInputEvents(state_->input, &waiting) || waiting == 0) return;
        INPUT_RECORD events[16];
        DWORD got = 0;
        if (!::ReadConsoleInputW(state_->input, events, waiting < 16 ? waiting : 16, &got) || got == 0) return;
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& event = events[i];
            if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) continue;
            const wchar_t c = event.Event.KeyEvent.uChar.UnicodeChar;
            if (c != 0 && c < 0x80) keys.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace tapsmith::platform
