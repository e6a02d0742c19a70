// ChildProcess: exit statuses and signals, the pipes read as they come from one child and from
// many at once, the environment, outputs to nowhere and to files, the channel, a child that
// cannot be started, a killed one, and no descriptor or process left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/child_process.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::platform {
namespace {

// Far beyond what any of these children needs on a loaded machine: reaching it is a failure.
constexpr auto patience = std::chrono::seconds(120);

ChildLaunch helper(std::vector<std::string> arguments) {
    ChildLaunch launch;
    launch.program = TAPSMITH_CHILD_HELPER;
    launch.arguments = std::move(arguments);
    launch.output = ChildOutput::pipe();
    launch.errors = ChildOutput::pipe();
    return launch;
}

struct Collected {
    std::string output;
    std::string errors;
    std::string channel;
    ChildExit exit;
};

// Reads every child's pipes until all have ended, then waits for each; false when the
// patience runs out first.
bool collect(std::vector<ChildProcess>& children, std::vector<Collected>& got) {
    got.assign(children.size(), {});
    std::vector<ChildProcess*> all;
    for (ChildProcess& c : children) all.push_back(&c);
    std::vector<std::array<bool, 3>> open(children.size(), {true, true, true});
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        bool any_open = false;
        for (std::size_t k = 0; k < children.size(); ++k) {
            std::string* into[] = {&got[k].output, &got[k].errors, &got[k].channel};
            for (std::size_t p = 0; p < 3; ++p) {
                if (open[k][p]) open[k][p] = children[k].read(static_cast<ChildPipe>(p), *into[p]);
                any_open = any_open || open[k][p];
            }
        }
        if (!any_open) break;
        if (std::chrono::steady_clock::now() > deadline) return false;
        ChildProcess::wait_for_output(all, 1000);
    }
    for (std::size_t k = 0; k < children.size(); ++k) got[k].exit = children[k].wait();
    return true;
}

Collected run(const ChildLaunch& launch) {
    std::vector<ChildProcess> children(1);
    std::string error;
    EXPECT_TRUE(children[0].start(launch, error)) << error;
    std::vector<Collected> got;
    EXPECT_TRUE(collect(children, got)) << "the child's pipes never ended";
    return got[0];
}

// Waits for the child's end without reading any of its pipes.
std::optional<ChildExit> await_end(ChildProcess& child) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto end = child.exited()) return end;
        ChildProcess::wait_for_output({}, 20);
    }
    return std::nullopt;
}

// The descriptors open in this process.
std::vector<int> open_descriptors(bool only_inherited = false) {
    std::vector<int> fds;
    for (int fd = 0; fd < 4096; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (!only_inherited || (flags & FD_CLOEXEC) == 0)) fds.push_back(fd);
    }
    return fds;
}

TEST(ChildProcess, gives_the_exit_status_or_the_signal_that_ended_it) {
    const struct {
        std::vector<std::string> arguments;
        bool signalled;
        int code;
    } cases[] = {
        {{}, false, 0},
        {{"exit", "3"}, false, 3},
        {{"out", "x", "exit", "125"}, false, 125},
        {{"raise", "15"}, true, SIGTERM},
        {{"raise", "9", "exit", "4"}, true, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const Collected got = run(helper(c.arguments));
        EXPECT_EQ(got.exit.signalled, c.signalled);
        EXPECT_EQ(got.exit.code, c.code);
    }
}

TEST(ChildProcess, learns_the_end_though_this_process_had_the_system_collect_it) {
    struct Case {
        void (*handler)(int);
        int flags;
    };
    const Case cases[] = {{SIG_IGN, 0}, {SIG_DFL, SA_NOCLDWAIT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        struct sigaction asked {
        }, before{};
        asked.sa_handler = c.handler;
        asked.sa_flags = c.flags;
        ASSERT_EQ(::sigaction(SIGCHLD, &asked, &before), 0);
        const Collected got = run(helper({"exit", "3"}));
        ::sigaction(SIGCHLD, &before, nullptr);
        EXPECT_FALSE(got.exit.signalled);
        EXPECT_EQ(got.exit.code, 3);
    }
}

TEST(ChildProcess, reads_output_and_errors_apart_and_more_than_a_pipe_holds) {
    Collected got = run(helper({"out", "one ", "err", "two", "out", "three", "bulk", "1000000", "out", "end"}));
    EXPECT_EQ(got.errors, "two");
    ASSERT_EQ(got.output.size(), 9 + 1000000 + 3);
    EXPECT_EQ(got.output.substr(0, 9), "one three");
    EXPECT_EQ(got.output.substr(got.output.size() - 4), "xend");
    EXPECT_EQ(got.exit.code, 0);
    EXPECT_TRUE(got.channel.empty());
}

TEST(ChildProcess, reads_many_children_at_once) {
    constexpr std::size_t count = 12;
    std::vector<ChildProcess> children(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::string error;
        // each writes more than a pipe holds, so that none ends unless all are read as they go
        ASSERT_TRUE(children[k].start(helper({"bulk", std::to_string(100000 + 997 * k), "err",
                                              "child " + std::to_string(k), "exit", std::to_string(k)}),
                                      error))
            << error;
    }
    std::vector<Collected> got;
    ASSERT_TRUE(collect(children, got));
    for (std::size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].output.size(), 100000 + 997 * k);
        EXPECT_EQ(got[k].errors, "child " + std::to_string(k));
        EXPECT_FALSE(got[k].exit.signalled);
        EXPECT_EQ(got[k].exit.code, static_cast<int>(k));
        EXPECT_FALSE(children[k].running());
    }
}

TEST(ChildProcess, a_pipe_ends_with_its_child_while_a_later_child_still_runs) {
    std::vector<ChildProcess> first(1);
    ChildProcess later;
    std::string error;
    ASSERT_TRUE(first[0].start(helper({"out", "done"}), error)) << error;
    ASSERT_TRUE(later.start(helper({"hold"}), error)) << error;
    // the first child's pipes end with it: neither this process nor the later child holds them
    std::vector<Collected> got;
    ASSERT_TRUE(collect(first, got));
    EXPECT_EQ(got[0].output, "done");
    EXPECT_TRUE(later.running());
    EXPECT_FALSE(later.exited());

    later.kill();
    const ChildExit end = later.wait();
    EXPECT_TRUE(end.signalled);
    EXPECT_EQ(end.code, SIGKILL);
    EXPECT_FALSE(later.running());
    later.kill();  // its end is collected: nothing to end, and no other process is hit
    EXPECT_EQ(later.wait().code, SIGKILL);
}

TEST(ChildProcess, changes_the_childs_environment_and_leaves_its_own) {
    ::setenv("TAPSMITH_CHILD_GONE", "here", 1);
    ::setenv("TAPSMITH_CHILD_KEPT", "kept", 1);
    ChildLaunch launch =
        helper({"env", "TAPSMITH_CHILD_ADDED", "env", "TAPSMITH_CHILD_GONE", "env", "TAPSMITH_CHILD_KEPT", "env",
                "TAPSMITH_CHILD_TWICE", "env", "TAPSMITH_CHILD_KEPT_TOO"});
    launch.environment = {{"TAPSMITH_CHILD_ADDED", "new"},    {"TAPSMITH_CHILD_GONE", std::nullopt},
                          {"TAPSMITH_CHILD_TWICE", "first"},  {"TAPSMITH_CHILD_TWICE", "second"},
                          {"TAPSMITH_CHILD_KEPT_TOO", "set"}, {"TAPSMITH_CHILD_KEPT_TOO", std::nullopt}};
    const Collected got = run(launch);
    EXPECT_EQ(got.output,
              "TAPSMITH_CHILD_ADDED=new\nTAPSMITH_CHILD_GONE unset\nTAPSMITH_CHILD_KEPT=kept\n"
              "TAPSMITH_CHILD_TWICE=second\nTAPSMITH_CHILD_KEPT_TOO unset\n");
    EXPECT_STREQ(std::getenv("TAPSMITH_CHILD_GONE"), "here");
    EXPECT_EQ(std::getenv("TAPSMITH_CHILD_ADDED"), nullptr);
    ::unsetenv("TAPSMITH_CHILD_GONE");
    ::unsetenv("TAPSMITH_CHILD_KEPT");
}

TEST(ChildProcess, sends_output_to_files_or_nowhere_and_gives_empty_input) {
    const testing::ScratchFolder folder;
    const std::string stale = folder.write("errors.txt", "an older and longer text\n");
    ChildLaunch launch = helper({"read", "err", "fresh", "out", "more"});
    launch.input_from_nowhere = true;
    launch.output = ChildOutput::to_file(folder.file("output.txt"));
    launch.errors = ChildOutput::to_file(stale);
    Collected got = run(launch);
    EXPECT_EQ(got.exit.code, 0);
    EXPECT_TRUE(got.output.empty());
    const auto text_of = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(text_of(folder.file("output.txt")), "read 0\nmore");
    EXPECT_EQ(text_of(stale), "fresh") << "the file is emptied first";

    launch.output = ChildOutput::nowhere();
    launch.errors = ChildOutput::nowhere();
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start(launch, error)) << error;
    std::string nothing;
    EXPECT_FALSE(child.read(ChildPipe::Output, nothing)) << "no pipe was asked for";
    EXPECT_FALSE(child.read(ChildPipe::Errors, nothing));
    EXPECT_FALSE(child.read(ChildPipe::Channel, nothing));
    EXPECT_EQ(nothing, "");
    const auto end = await_end(child);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, 0);
}

TEST(ChildProcess, tells_the_child_its_channel_which_never_holds_it_up) {
    ChildLaunch launch = helper({"channel", "12 40\n", "out", "after"});
    launch.channel_flag = "--channel";
    Collected got = run(launch);
    EXPECT_EQ(got.channel, "12 40\n");
    EXPECT_EQ(got.output, "after");
    EXPECT_EQ(got.exit.code, 0);

    // nobody reads the channel: the child's writes fail once it is full, and the child ends
    launch = helper({"fill-channel"});
    launch.channel_flag = "--channel";
    launch.output = ChildOutput::nowhere();
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start(launch, error)) << error;
    const auto end = await_end(child);
    ASSERT_TRUE(end) << "the child was held up by its full channel";
    EXPECT_EQ(end->code, 0);
    std::string channel;
    EXPECT_TRUE(child.read(ChildPipe::Channel, channel));
    EXPECT_EQ(channel.substr(0, 8), "1 2\n1 2\n");
}

TEST(ChildProcess, refuses_what_it_cannot_start_and_then_has_no_child) {
    const testing::ScratchFolder folder;
    const std::string text_file = folder.write("not_a_program", "just text\n");
    const struct {
        std::string program;
        std::string error_file;
        const char* error;
    } cases[] = {
        {folder.file("absent"), "", "cannot run "},
        {text_file, "", "cannot run "},
        {TAPSMITH_CHILD_HELPER, folder.file("no/such/folder/errors.txt"), "cannot create "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.error_file);
        ChildLaunch launch = helper({});
        launch.program = c.program;
        if (!c.error_file.empty()) launch.errors = ChildOutput::to_file(c.error_file);
        ChildProcess child;
        std::string error;
        EXPECT_FALSE(child.start(launch, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(child.running());
        EXPECT_FALSE(child.exited());
        EXPECT_EQ(child.wait().code, -1);
    }
}

TEST(ChildProcess, leaves_no_descriptor_open_and_no_process_behind) {
    const std::vector<int> before = open_descriptors();
    {
        ChildProcess held;  // dropped while it runs: killed and waited for
        ChildProcess moved;
        std::string error;
        ChildLaunch launch = helper({"hold"});
        launch.channel_flag = "--channel";
        ASSERT_TRUE(held.start(launch, error)) << error;
        ASSERT_TRUE(moved.start(launch, error)) << error;
        ChildProcess taker(std::move(moved));
        EXPECT_TRUE(taker.running());
        taker = ChildProcess();

        // the child holds its three standard streams and its channel, and of this process's
        // descriptors only those it would inherit anyway: none of the pipes to other children
        std::vector<int> expected = {0, 1, 2};
        for (const int fd : open_descriptors(true))
            if (fd > 2) expected.push_back(fd);
        std::vector<ChildProcess> lister(1);
        ChildLaunch list = helper({"fds"});
        list.channel_flag = "--channel";
        ASSERT_TRUE(lister[0].start(list, error)) << error;
        std::vector<Collected> got;
        ASSERT_TRUE(collect(lister, got));
        ASSERT_EQ(got[0].output.rfind("fds", 0), 0u);
        std::istringstream listed(got[0].output.substr(3));
        std::vector<int> seen;
        for (int fd; listed >> fd;) seen.push_back(fd);
        ASSERT_EQ(seen.size(), expected.size() + 1) << "those and the channel: " << got[0].output;
        for (const int fd : expected) EXPECT_NE(std::find(seen.begin(), seen.end(), fd), seen.end()) << fd;

        ChildLaunch absent = helper({});
        absent.program = "/nonexistent/program";
        ChildProcess refused;
        EXPECT_FALSE(refused.start(absent, error));
    }
    EXPECT_EQ(open_descriptors(), before);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unwaited";
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace tapsmith::platform
