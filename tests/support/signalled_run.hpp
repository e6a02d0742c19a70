// run_and_signal: tapsmith-cli started with --verbose (whose status text on standard error says
// when the execute pass begins), sent a signal once that pass has begun, and followed to its end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tapsmith::testing {

// What tapsmith-cli did when it was sent a signal `delay` after its execute pass began.
struct Signalled {
    int exit_status = -1;  // -1: it did not exit by itself (the signal's number is then in `signal`)
    int signal = 0;
    std::string out;
    std::string err;
    std::chrono::steady_clock::duration after_signal{};  // from the signal to its end
};

// Runs tapsmith-cli with `args` (--verbose among them) and sends it `signal` `delay` after the
// status text of the execute pass; it is waited for without a limit, so that a run that ignores
// the signal ends as its file says. `meanwhile` is done just before the signal is sent.
inline Signalled run_and_signal(const std::vector<std::string>& args, int signal, std::chrono::milliseconds delay,
                                const std::function<void()>& meanwhile = {}) {
    const std::string cli_path = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli";
    std::vector<std::string> words = {cli_path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    Signalled result;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, cli_path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (!spawned) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    char buffer[4096];
    for (ssize_t got; result.err.find("status: Programming") == std::string::npos &&
                      (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
        result.err.append(buffer, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(delay);
    if (meanwhile) meanwhile();
    ::kill(pid, signal);
    const auto signalled_at = std::chrono::steady_clock::now();
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(got));
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
        result.err.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.after_signal = std::chrono::steady_clock::now() - signalled_at;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace tapsmith::testing
