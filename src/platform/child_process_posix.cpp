// ChildProcess on fork, execve, pipes, poll and waitpid.
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

// POSIX has the program declare it; glibc declares it too, but only with _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tapsmith::platform {

namespace {

// A file descriptor, closed when the object goes unless it was released.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

std::string reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// A pipe, both ends closed on exec; false with `error` set when none can be made.
bool make_pipe(Descriptor& read_end, Descriptor& write_end, std::string& error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = reason("cannot make a pipe");
        return false;
    }
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return true;
}

bool set_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The child's end for `output` in `child_end` (none when inherited), the parent's end of a pipe
// in `parent_end`.
bool open_output(const ChildOutput& output, Descriptor& child_end, Descriptor& parent_end, std::string& error) {
    switch (output.to) {
    case ChildOutput::To::Inherited: return true;
    case ChildOutput::To::Nowhere:
        child_end.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (child_end.get() < 0) error = reason("cannot open /dev/null");
        return child_end.get() >= 0;
    case ChildOutput::To::File:
        child_end.reset(::open(output.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (child_end.get() < 0) error = reason("cannot create " + output.file);
        return child_end.get() >= 0;
    case ChildOutput::To::Pipe:
        if (!make_pipe(parent_end, child_end, error)) return false;
        if (!set_non_blocking(parent_end.get())) {
            error = reason("cannot set up a pipe");
            return false;
        }
        return true;
    }
    return false;
}

// The parent's environment with `changes` made, as "NAME=value" entries; of several changes to
// one name the last counts.
std::vector<std::string> child_environment(const std::vector<EnvironmentChange>& changes) {
    const auto changed = [&](std::string_view name) {
        for (const EnvironmentChange& c : changes)
            if (c.name == name) return true;
        return false;
    };
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!changed(entry.substr(0, entry.find('=')))) entries.emplace_back(entry);
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        bool last = true;
        for (std::size_t j = i + 1; j < changes.size(); ++j) last = last && changes[j].name != changes[i].name;
        if (last && changes[i].value) entries.push_back(changes[i].name + "=" + *changes[i].value);
    }
    return entries;
}

// The null-terminated array of pointers into `texts` that exec takes.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

ChildExit exit_of(int wait_status) {
    if (WIFSIGNALED(wait_status)) return {true, WTERMSIG(wait_status)};
    return {false, WEXITSTATUS(wait_status)};
}

constexpr std::size_t pipe_count = 3;

// The child's ends of its standard streams and its channel (none where it inherits the
// parent's or has no channel), and the parent's ends of the pipes, by ChildPipe.
struct Streams {
    Descriptor input;
    Descriptor output;
    Descriptor errors;
    Descriptor channel;
    std::array<Descriptor, pipe_count> parent_ends;
};

// Opens the files and pipes `launch` asks for; false with `error` set when one cannot be made.
bool open_streams(const ChildLaunch& launch, Streams& streams, std::string& error) {
    if (!launch.input_file.empty()) {
        streams.input.reset(::open(launch.input_file.c_str(), O_RDONLY | O_CLOEXEC));
        if (streams.input.get() < 0) {
            error = reason("cannot open " + launch.input_file);
            return false;
        }
    } else if (launch.input_from_nowhere) {
        streams.input.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (streams.input.get() < 0) {
            error = reason("cannot open /dev/null");
            return false;
        }
    }
    if (!open_output(launch.output, streams.output, streams.parent_ends[0], error) ||
        !open_output(launch.errors, streams.errors, streams.parent_ends[1], error))
        return false;
    if (launch.channel_flag.empty()) return true;
    if (!make_pipe(streams.parent_ends[2], streams.channel, error)) return false;
    if (!set_non_blocking(streams.parent_ends[2].get()) || !set_non_blocking(streams.channel.get())) {
        error = reason("cannot set up a pipe");
        return false;
    }
    return true;
}

// The program, its arguments, and the channel's flag and number when there is a channel.
std::vector<std::string> command_line(const ChildLaunch& launch, int channel) {
    std::vector<std::string> text = {launch.program};
    text.insert(text.end(), launch.arguments.begin(), launch.arguments.end());
    if (channel >= 0) {
        text.push_back(launch.channel_flag);
        text.push_back(std::to_string(channel));
    }
    return text;
}

// In the child after fork: its streams put in place and the program run; only
// async-signal-safe calls. When exec fails its errno goes to `report` and the child ends with
// 127.
[[noreturn]] void become_program(const Streams& streams, const std::vector<char*>& argv, const std::vector<char*>& envp,
                                 int report, bool own_group, const char* folder) {
    if (own_group) ::setpgid(0, 0);
    if (folder != nullptr && ::chdir(folder) != 0) {
        const int why = errno;
        const ssize_t ignored = ::write(report, &why, sizeof why);
        (void)ignored;
        ::_exit(127);
    }
    if (streams.input.get() >= 0) ::dup2(streams.input.get(), STDIN_FILENO);
    if (streams.output.get() >= 0) ::dup2(streams.output.get(), STDOUT_FILENO);
    if (streams.errors.get() >= 0) ::dup2(streams.errors.get(), STDERR_FILENO);
    if (streams.channel.get() >= 0) ::fcntl(streams.channel.get(), F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    const int why = errno;
    const ssize_t ignored = ::write(report, &why, sizeof why);
    (void)ignored;
    ::_exit(127);
}

// A process that ignores SIGCHLD, or asks for no zombies, has its children's ends collected by
// the system and learns none of them (a running child could not be told from an ended one):
// the default comes back before a child is started. A handler of the program's own stays.
void keep_childrens_ends() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) return;
    const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
    if (!ignored && (current.sa_flags & SA_NOCLDWAIT) == 0) return;
    if (ignored) current.sa_handler = SIG_DFL;
    current.sa_flags &= ~SA_NOCLDWAIT;
    ::sigaction(SIGCHLD, &current, nullptr);
}

// The errno of the child's failed exec, read from `report` (the child then waited for), or 0
// when the program runs.
int exec_failure(const Descriptor& report, pid_t pid) {
    int failure = 0;
    ssize_t got;
    while ((got = ::read(report.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return 0;
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return failure != 0 ? failure : ENOEXEC;
}

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    std::array<int, pipe_count> pipes{-1, -1, -1};  // the parent's read ends, by ChildPipe
    std::optional<ChildExit> exit;

    void close_pipes() {
        for (int& fd : pipes)
            if (fd >= 0) ::close(std::exchange(fd, -1));
    }
};

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
    if (running()) {
        kill();
        wait();
    }
    if (state_) state_->close_pipes();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess gone(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

bool ChildProcess::start(const ChildLaunch& launch, std::string& error) {
    if (running()) {
        error = "a child is already running";
        return false;
    }
    if (state_) state_->close_pipes();
    state_.reset();

    Streams streams;
    if (!open_streams(launch, streams, error)) return false;
    std::vector<std::string> argv_text = command_line(launch, streams.channel.get());
    std::vector<std::string> env_text = child_environment(launch.environment);
    const std::vector<char*> argv = pointers_to(argv_text);
    const std::vector<char*> envp = pointers_to(env_text);
    // The child tells why exec failed on this pipe; exec closes it, so an empty read is success.
    Descriptor exec_read, exec_write;
    if (!make_pipe(exec_read, exec_write, error)) return false;

    keep_childrens_ends();
    // Output the parent has buffered would otherwise come after the child's own.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = reason("cannot start a process");
        return false;
    }
    if (pid == 0)
        become_program(streams, argv, envp, exec_write.get(), launch.own_process_group,
                       launch.folder.empty() ? nullptr : launch.folder.c_str());
    exec_write.reset();
    if (const int failure = exec_failure(exec_read, pid)) {
        error = "cannot run " + launch.program + ": " + std::strerror(failure);
        return false;
    }
    state_ = std::make_unique<State>();
    state_->pid = pid;
    for (std::size_t i = 0; i < pipe_count; ++i) state_->pipes[i] = streams.parent_ends[i].release();
    return true;
}

bool ChildProcess::running() const { return state_ && state_->pid > 0 && !state_->exit; }

long ChildProcess::id() const { return state_ ? static_cast<long>(state_->pid) : -1; }

bool ChildProcess::read(ChildPipe pipe, std::string& into) {
    const auto index = static_cast<std::size_t>(pipe);
    if (!state_ || index >= pipe_count || state_->pipes[index] < 0) return false;
    int& fd = state_->pipes[index];
    // a bound on one call, so that a child that writes without pause leaves the caller its turn
    constexpr std::size_t most = std::size_t{64} << 10;
    std::array<char, 4096> chunk;
    for (std::size_t taken = 0; taken < most;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got > 0) {
            into.append(chunk.data(), static_cast<std::size_t>(got));
            taken += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        ::close(std::exchange(fd, -1));
        return false;
    }
    return true;
}

std::optional<ChildExit> ChildProcess::exited() {
    if (!state_ || state_->pid <= 0) return std::nullopt;
    if (state_->exit) return state_->exit;
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(state_->pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended == state_->pid) state_->exit = exit_of(status);
    // reaped elsewhere (SIGCHLD ignored): the end is there, its status is not
    else if (ended < 0) state_->exit = ChildExit{false, -1};
    return state_->exit;
}

ChildExit ChildProcess::wait() {
    if (!state_ || state_->pid <= 0) return {false, -1};
    if (state_->exit) return *state_->exit;
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(state_->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    state_->exit = ended == state_->pid ? exit_of(status) : ChildExit{false, -1};
    return *state_->exit;
}

void ChildProcess::kill() {
    // once its end is collected the process id may belong to another process
    if (running()) ::kill(state_->pid, SIGKILL);
}

void ChildProcess::interrupt() {
    if (running()) ::kill(state_->pid, SIGINT);
}

bool ChildProcess::wait_for_output(std::span<ChildProcess* const> children, int timeout_ms) {
    std::vector<pollfd> watched;
    for (const ChildProcess* child : children) {
        if (child == nullptr || !child->state_) continue;
        for (const int fd : child->state_->pipes)
            if (fd >= 0) watched.push_back({fd, POLLIN, 0});
    }
    if (watched.empty() && timeout_ms < 0) return false;
    return ::poll(watched.data(), watched.size(), timeout_ms) > 0;
}

int open_child_channel(int number) { return number < 0 ? -1 : number; }

}  // namespace tapsmith::platform
