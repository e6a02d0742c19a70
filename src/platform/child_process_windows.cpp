// ChildProcess on CreateProcessW: each child in a job object that ends it when the parent's
// handle to the job closes (the parent's end, however it comes), its streams on anonymous pipes
// read without waiting (PeekNamedPipe), its end learnt from its process handle.
#include "platform/child_process.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cwctype>
#include <utility>

#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

namespace {

// A handle, closed when the object goes unless it was released.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.h_, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(HANDLE h = nullptr) {
        if (h_ != nullptr) ::CloseHandle(h_);
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }

private:
    HANDLE h_ = nullptr;
};

// The exit status TerminateProcess gives a child that kill() ends; reported as POSIX's SIGKILL.
constexpr UINT killed_status = 0x4B494C4CU;
constexpr int sigkill_number = 9;

std::string reason(const std::string& what) { return what + ": " + windows_error_text(::GetLastError()); }

// An inheritable copy of `h` for the child; null for none.
Handle inheritable(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return Handle{};
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return Handle{};
    return Handle(copy);
}

Handle open_null(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(
        ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

// A pipe whose read end is the parent's (not inherited) and whose write end is the child's
// (inherited); false with `error` set when none can be made.
bool make_pipe(Handle& parent_read, Handle& child_write, std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) {
        error = reason("cannot make a pipe");
        return false;
    }
    parent_read.reset(read_end);
    child_write.reset(write_end);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// The child's handle for `output` in `child_end` (the parent's own, inheritable, when
// inherited), the parent's end of a pipe in `parent_end`.
bool open_output(const ChildOutput& output, DWORD standard, Handle& child_end, Handle& parent_end, std::string& error) {
    switch (output.to) {
    case ChildOutput::To::Inherited: child_end = inheritable(::GetStdHandle(standard)); return true;
    case ChildOutput::To::Nowhere:
        child_end = open_null(GENERIC_WRITE);
        if (!child_end) error = reason("cannot open NUL");
        return static_cast<bool>(child_end);
    case ChildOutput::To::File: {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        child_end.reset(::CreateFileW(to_utf16(output.file).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!child_end) error = reason("cannot create " + output.file);
        return static_cast<bool>(child_end);
    }
    case ChildOutput::To::Pipe: return make_pipe(parent_end, child_end, error);
    }
    return false;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

// The parent's environment with `changes` made, as the block CreateProcessW takes ("NAME=value"
// entries, each ended by a zero, and a zero after the last); names compare without regard to
// case, and of several changes to one name the last counts.
std::wstring child_environment(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::wstring> names;
    for (const EnvironmentChange& c : changes) names.push_back(to_utf16(c.name));
    const auto changed = [&](std::wstring_view name) {
        for (const std::wstring& n : names)
            if (same_name(n, name)) return true;
        return false;
    };
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* e = strings; e != nullptr && *e != L'\0'; e += std::wstring_view(e).size() + 1) {
        const std::wstring_view entry(e);
        // "=C:=C:\folder" and the like, the current folders of the drives, have no name
        const std::size_t equals = entry.find(L'=', 1);
        if (!changed(entry.substr(0, equals))) block.append(entry).push_back(L'\0');
    }
    if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        bool last = true;
        for (std::size_t j = i + 1; j < changes.size(); ++j) last = last && !same_name(names[j], names[i]);
        if (last && changes[i].value) block.append(names[i] + L"=" + to_utf16(*changes[i].value)).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// One argument as the C runtime's parser reads it back: quoted when it holds a blank or a quote
// or is empty, each quote escaped, and the backslashes before a quote (or the closing one)
// doubled.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line.push_back(L' ');
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

// The executable of `program`: a file name without an extension is taken with ".exe" when
// there is such a file, as the command line of Windows takes it.
std::string executable_of(const std::string& program) {
    const auto name = program.find_last_of("/\\");
    const auto dot = program.rfind('.');
    if (dot != std::string::npos && (name == std::string::npos || dot > name)) return program;
    const DWORD attributes = ::GetFileAttributesW(to_utf16(program + ".exe").c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return program + ".exe";
    return program;
}

std::wstring command_line(const ChildLaunch& launch, HANDLE channel) {
    std::wstring line;
    append_argument(line, to_utf16(launch.program));
    for (const std::string& a : launch.arguments) append_argument(line, to_utf16(a));
    if (channel != nullptr) {
        append_argument(line, to_utf16(launch.channel_flag));
        append_argument(line, std::to_wstring(reinterpret_cast<std::uintptr_t>(channel)));
    }
    return line;
}

constexpr std::size_t pipe_count = 3;

// The process and its job, and the parent's read ends of the pipes by ChildPipe.
struct Started {
    Handle process;
    Handle job;
    DWORD id = 0;
    std::array<Handle, pipe_count> pipes;
};

}  // namespace

struct ChildProcess::State {
    Handle process;
    Handle job;
    DWORD id = 0;
    bool own_group = false;
    bool killed = false;
    std::array<Handle, pipe_count> pipes;
    std::optional<ChildExit> exit;

    void close_pipes() {
        for (Handle& h : pipes) h.reset();
    }
    ChildExit exit_of_process() {
        DWORD code = 0;
        if (!::GetExitCodeProcess(process.get(), &code)) return {false, -1};
        if (killed && code == killed_status) return {true, sigkill_number};
        return {false, static_cast<int>(code)};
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

    auto state = std::make_unique<State>();
    Handle input;
    if (!launch.input_file.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        input.reset(::CreateFileW(to_utf16(launch.input_file).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!input) {
            error = reason("cannot open " + launch.input_file);
            return false;
        }
    } else if (launch.input_from_nowhere) {
        input = open_null(GENERIC_READ);
        if (!input) {
            error = reason("cannot open NUL");
            return false;
        }
    } else {
        input = inheritable(::GetStdHandle(STD_INPUT_HANDLE));
    }
    Handle output, errors, channel;
    if (!open_output(launch.output, STD_OUTPUT_HANDLE, output, state->pipes[0], error) ||
        !open_output(launch.errors, STD_ERROR_HANDLE, errors, state->pipes[1], error))
        return false;
    if (!launch.channel_flag.empty()) {
        if (!make_pipe(state->pipes[2], channel, error)) return false;
        // the child's end never blocks: a write that finds the pipe full fails
        DWORD no_wait = PIPE_NOWAIT;
        ::SetNamedPipeHandleState(channel.get(), &no_wait, nullptr, nullptr);
    }

    // Only these handles reach the child, whatever else of the parent's is inheritable.
    std::array<HANDLE, 4> handed{};
    std::size_t handed_count = 0;
    for (const Handle* h : {&input, &output, &errors, &channel})
        if (*h) handed[handed_count++] = h->get();
    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_bytes(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
    const bool have_list = ::InitializeProcThreadAttributeList(attributes, 1, 0, &list_size) &&
                           ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                                                       handed_count * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = errors.get();
    startup.lpAttributeList = have_list ? attributes : nullptr;

    state->job.reset(::CreateJobObjectW(nullptr, nullptr));
    if (!state->job) {
        error = reason("cannot make a job object");
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(state->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::wstring line = command_line(launch, channel.get());
    std::wstring environment = child_environment(launch.environment);
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (have_list) flags |= EXTENDED_STARTUPINFO_PRESENT;
    if (launch.own_process_group) flags |= CREATE_NEW_PROCESS_GROUP;
    // Output the parent has buffered would otherwise come after the child's own.
    std::fflush(nullptr);
    PROCESS_INFORMATION info{};
    const BOOL made = ::CreateProcessW(
        to_utf16(executable_of(launch.program)).c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
        launch.folder.empty() ? nullptr : to_utf16(launch.folder).c_str(), &startup.StartupInfo, &info);
    const DWORD failure = made ? 0 : ::GetLastError();
    if (have_list) ::DeleteProcThreadAttributeList(attributes);
    if (!made) {
        error = "cannot run " + launch.program + ": " + windows_error_text(failure);
        return false;
    }
    // In the job before it runs a single instruction: nothing it starts escapes the job.
    ::AssignProcessToJobObject(state->job.get(), info.hProcess);
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    state->process.reset(info.hProcess);
    state->id = info.dwProcessId;
    state->own_group = launch.own_process_group;
    state_ = std::move(state);
    return true;
}

bool ChildProcess::running() const { return state_ && state_->process && !state_->exit; }

long ChildProcess::id() const { return state_ ? static_cast<long>(state_->id) : -1; }

bool ChildProcess::read(ChildPipe pipe, std::string& into) {
    const auto index = static_cast<std::size_t>(pipe);
    if (!state_ || index >= pipe_count || !state_->pipes[index]) return false;
    Handle& h = state_->pipes[index];
    // a bound on one call, so that a child that writes without pause leaves the caller its turn
    constexpr std::size_t most = std::size_t{64} << 10;
    std::array<char, 4096> chunk;
    for (std::size_t taken = 0; taken < most;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(h.get(), nullptr, 0, nullptr, &available, nullptr)) {
            h.reset();  // every writer has gone, and all of it has been read
            return false;
        }
        if (available == 0) return true;
        DWORD got = 0;
        const DWORD want = available < chunk.size() ? available : static_cast<DWORD>(chunk.size());
        if (!::ReadFile(h.get(), chunk.data(), want, &got, nullptr) || got == 0) {
            h.reset();
            return false;
        }
        into.append(chunk.data(), got);
        taken += got;
    }
    return true;
}

std::optional<ChildExit> ChildProcess::exited() {
    if (!state_ || !state_->process) return std::nullopt;
    if (state_->exit) return state_->exit;
    if (::WaitForSingleObject(state_->process.get(), 0) == WAIT_OBJECT_0) state_->exit = state_->exit_of_process();
    return state_->exit;
}

ChildExit ChildProcess::wait() {
    if (!state_ || !state_->process) return {false, -1};
    if (state_->exit) return *state_->exit;
    ::WaitForSingleObject(state_->process.get(), INFINITE);
    state_->exit = state_->exit_of_process();
    return *state_->exit;
}

void ChildProcess::kill() {
    if (!running()) return;
    state_->killed = true;
    ::TerminateProcess(state_->process.get(), killed_status);
}

void ChildProcess::interrupt() {
    // Ctrl-Break to the child's own process group (Ctrl-C cannot be sent to one): the handlers
    // of stop_signals_windows.cpp take it for a Ctrl-C. A child in the parent's group gets it
    // with the parent's Ctrl-C.
    if (running() && state_->own_group) ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, state_->id);
}

bool ChildProcess::wait_for_output(std::span<ChildProcess* const> children, int timeout_ms) {
    // Anonymous pipes cannot be waited for: they are looked at, and between the looks the wait
    // is on the children's processes (an end comes at once), a millisecond at a time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        bool any_pipe = false;
        std::vector<HANDLE> running;
        for (const ChildProcess* child : children) {
            if (child == nullptr || !child->state_) continue;
            for (const Handle& h : child->state_->pipes) {
                if (!h) continue;
                any_pipe = true;
                DWORD available = 0;
                if (!::PeekNamedPipe(h.get(), nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
            }
            if (child->state_->process && ::WaitForSingleObject(child->state_->process.get(), 0) == WAIT_TIMEOUT)
                running.push_back(child->state_->process.get());
        }
        if (!any_pipe && timeout_ms < 0) return false;
        const auto now = std::chrono::steady_clock::now();
        if (timeout_ms >= 0 && now >= deadline) return false;
        if (running.empty() || running.size() > MAXIMUM_WAIT_OBJECTS) ::Sleep(1);
        else ::WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, 1);
    }
}

int open_child_channel(int number) {
    if (number < 0) return -1;
    return ::_open_osfhandle(static_cast<std::intptr_t>(number), _O_WRONLY | _O_BINARY);
}

}  // namespace tapsmith::platform
