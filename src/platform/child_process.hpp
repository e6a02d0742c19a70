// ChildProcess: a program started as a process of its own, its output read as it comes, its end
// waited for or forced.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tapsmith::platform {

// Where a child's standard output or standard error goes.
struct ChildOutput {
    enum class To { Inherited, Nowhere, Pipe, File };
    To to = To::Inherited;
    std::string file;  // To::File: the file, created (for the user alone) or emptied

    static ChildOutput inherited() { return {To::Inherited, {}}; }
    static ChildOutput nowhere() { return {To::Nowhere, {}}; }
    static ChildOutput pipe() { return {To::Pipe, {}}; }
    static ChildOutput to_file(std::string path) { return {To::File, std::move(path)}; }
};

// A change to the environment the child inherits: `name` set to `value`, or taken out when
// there is no value.
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};

// What to start.
struct ChildLaunch {
    std::string program;                         // the executable's path; no search of PATH (Windows
                                                 // adds ".exe" to a name without an extension, as
                                                 // its command line does)
    std::vector<std::string> arguments;          // after the program's own name
    std::vector<EnvironmentChange> environment;  // over the parent's, which itself is left alone
    bool input_from_nowhere = false;             // standard input empty (at its end at once); false: the parent's
    std::string input_file;                      // not empty: standard input read from this file instead
    std::string folder;                          // not empty: the child's working folder; else the parent's
    ChildOutput output;
    ChildOutput errors;
    // Not empty: the child gets a third pipe, for what it reports as it runs, and `channel_flag`
    // and the pipe's number (as the child names it) are appended to the arguments. The child's
    // end never blocks: a write that finds the pipe full fails, so a parent that is slow to read
    // costs the child a report, never time.
    std::string channel_flag;
    // The child leads a process group of its own: a Ctrl-C at the terminal reaches the parent
    // alone, which passes on what it chooses (interrupt(), kill()).
    bool own_process_group = false;
};

// The pipes of a child that the parent reads.
enum class ChildPipe { Output, Errors, Channel };

// How a child ended.
struct ChildExit {
    bool signalled = false;  // ended by a signal (among them kill()), not by its own exit
    int code = 0;            // the exit status, or the signal's number; -1 when it could not be
                             // learnt (no child, or its end collected elsewhere)
};

// One child process. Move-only. Not thread-safe: one thread starts, reads, waits and kills.
// The destructor kills a child that is still running and waits for it, so that no process
// outlives its object unseen; the parent's ends of the pipes are closed with it.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Flushes the parent's standard C streams (what it wrote before comes before the child's
    // output) and starts `launch`. False, with `error` saying why, when it cannot: a file or a
    // pipe could not be made, or the program could not be run; then there is no child. An
    // object whose child has ended may start another. A process that has the system collect
    // its children's ends (POSIX: SIGCHLD ignored) is set back to learning them.
    bool start(const ChildLaunch& launch, std::string& error);
    // Started, and its end not yet seen by exited() or wait().
    bool running() const;
    // The number the system knows the child by (POSIX: its process id), from its start until
    // another start; -1 before any.
    long id() const;

    // Appends to `into` what `pipe` holds now (64 KiB at the most, so that a child writing
    // without pause leaves the caller its turn), without waiting. True while the pipe is open;
    // false once it has ended (every process holding its other end has closed it or ended) and
    // all of it has been read, the last of it appended all the same, and for a pipe the launch
    // did not ask for.
    bool read(ChildPipe pipe, std::string& into);

    // The child's end once it has come, without waiting; nothing while it runs.
    std::optional<ChildExit> exited();
    // Waits for the child's end (at once when it has already come; {false, -1} with no child).
    ChildExit wait();
    // Ends a running child at once, giving it no chance to finish; its end is then to be
    // collected by exited() or wait(). Nothing once the end has been collected.
    void kill();
    // Asks a running child to stop as a Ctrl-C would (POSIX: SIGINT); it ends in its own time,
    // to be collected as ever. Nothing once the end has been collected.
    void interrupt();

    // Waits until one of the open pipes of `children` has something to read or has ended, or
    // `timeout_ms` milliseconds have passed (at once for 0, without bound for a negative
    // value). True when a pipe is ready; false on the timeout. With no open pipe among them it
    // only lets the timeout pass (a caller's loop keeps its pace), or returns at once for a
    // negative one.
    static bool wait_for_output(std::span<ChildProcess* const> children, int timeout_ms);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// In the child: a descriptor to write the channel to, from the number the launch appended after
// `channel_flag` (POSIX: that descriptor itself; Windows: a descriptor over the inherited pipe
// handle of that value); -1 for a negative number.
int open_child_channel(int number);

}  // namespace tapsmith::platform
