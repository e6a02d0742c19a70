// The console on POSIX: isatty, setenv, and the terminal out of its line mode with termios.
#include "platform/console.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace tapsmith::platform {

bool is_terminal(StandardStream stream) {
    const int fd = stream == StandardStream::Input    ? STDIN_FILENO
                   : stream == StandardStream::Output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    return ::isatty(fd) != 0;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void set_binary_output() {}

void set_environment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

struct TerminalKeys::State {
    termios saved{};
    bool raw = false;
};

TerminalKeys::TerminalKeys() : state_(std::make_unique<State>()) {}

TerminalKeys::~TerminalKeys() { end(); }

bool TerminalKeys::begin() {
    if (state_->raw) return true;
    if (::tcgetattr(STDIN_FILENO, &state_->saved) != 0) return false;
    termios raw = state_->saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    state_->raw = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    return state_->raw;
}

void TerminalKeys::end() {
    if (state_->raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &state_->saved);
    state_->raw = false;
}

void TerminalKeys::take(std::string& keys) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (::poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0) {
        char key = 0;
        if (::read(STDIN_FILENO, &key, 1) != 1) break;
        keys.push_back(key);
    }
}

}  // namespace tapsmith::platform
