// The console a program runs in: whether its standard streams are a terminal, its keys read
// without waiting, standard output for bytes, and the environment it hands its children.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tapsmith::platform {

enum class StandardStream { Input, Output, Errors };

// True when `stream` is a terminal (on Windows a console) rather than a file or a pipe.
bool is_terminal(StandardStream stream);

// The program's arguments after its own name, in UTF-8: POSIX's `argv` as it is; on Windows
// the wide command line, split as the C runtime splits it (`argv` is in the ANSI code page).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Standard output and standard error take bytes as they are: on Windows no "\n" becomes
// "\r\n" (JSON Lines, a report read by another program; the same bytes as on POSIX). Nothing to
// do on POSIX.
void set_binary_output();

// Sets the variable `name` of the process's environment to `value`, for the process and the
// children it starts from then on.
void set_environment(const std::string& name, const std::string& value);
// The number the system knows the running process by.
unsigned long process_id();

// Takes the variable `name` out of the process's environment.
void unset_environment(const std::string& name);

// The keys pressed at the terminal of standard input, read without waiting and without echo
// while the object is active. Not thread-safe; one at a time.
class TerminalKeys {
public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // Takes each key as it is pressed, without echo (POSIX: the terminal out of its line mode);
    // false when standard input is no terminal or cannot be set so.
    bool begin();
    // Puts the terminal back as begin found it; nothing when not begun.
    void end();
    // Appends the keys pressed since the last call (ESC is 27, Enter '\r' or '\n'), without
    // waiting.
    void take(std::string& keys);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tapsmith::platform
