// BackgroundProcess: a program left running while the test goes on (the simulation server),
// its standard output read line by line, its end waited for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

namespace tapsmith::testing {

class BackgroundProcess {
public:
    // Starts `program` with `args`; standard error goes to `error_file` (empty: inherited).
    BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::string& error_file = "") {
        platform::ChildLaunch launch;
        launch.program = program;
        launch.arguments = args;
        launch.output = platform::ChildOutput::pipe();
        if (!error_file.empty()) launch.errors = platform::ChildOutput::to_file(error_file);
        std::string error;
        started_ = child_.start(launch, error);
    }
    // The destructor of the child ends one still running.
    ~BackgroundProcess() = default;
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return started_; }
    // The program's process id.
    long pid() const { return child_.id(); }
    // Ends the program at once, giving it no chance to finish.
    void kill() { child_.kill(); }
    // Asks the program to stop as a Ctrl-C would.
    void interrupt() { child_.interrupt(); }

    // The next line of standard output, waiting at most `timeout_ms` for each piece of it;
    // nothing at the end of the output or on timeout.
    std::optional<std::string> read_line(int timeout_ms) {
        platform::ChildProcess* const children[] = {&child_};
        for (;;) {
            const auto newline = buffered_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffered_.substr(0, newline);
                buffered_.erase(0, newline + 1);
                return line;
            }
            if (!started_ || !open_) return std::nullopt;
            const std::size_t held = buffered_.size();
            open_ = child_.read(platform::ChildPipe::Output, buffered_);
            if (buffered_.size() > held) continue;
            if (!open_ || !platform::ChildProcess::wait_for_output(children, timeout_ms)) return std::nullopt;
        }
    }

    // Waits for the end (the program bounds its own run) and gives the exit status, or
    // 128 + the signal.
    int wait() {
        if (!started_) return -1;
        const platform::ChildExit end = child_.wait();
        if (end.code < 0) return -1;
        return end.signalled ? 128 + end.code : end.code;
    }

private:
    platform::ChildProcess child_;
    bool started_ = false;
    bool open_ = true;
    std::string buffered_;
};

}  // namespace tapsmith::testing
