// A run stopped from outside still leaves its record: a request to stop (Ctrl-C, SIGTERM,
// SIGHUP) ends the pass as Abort does, a reader that went away is a write error, and a record
// path that is not a regular file is refused without touching it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run/sha256.hpp"
#include "support/json_value.hpp"
#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/signalled_run.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

const std::string cli = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli";

struct StopCase {
    const char* name;
    int signal;
};

const StopCase stop_cases[] = {{"sigint", SIGINT}, {"sigterm", SIGTERM}, {"sighup", SIGHUP}};

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

// Half a minute of waiting that only the signal cuts short: a run that ignores it passes.
TEST_P(StoppedRun, ends_as_abort_does_and_writes_the_record) {
    testing::SimEnvironment sim;
    const std::string settings = sim.folder().write("settings.ini", "");
    const std::string file = sim.folder().write("long.svf", "STATE IDLE;\nRUNTEST 30.0 SEC;\n");
    const std::string record = sim.folder().file("r.json");
    const std::string log = sim.folder().file("r.jsonl");
    const testing::Signalled r =
        testing::run_and_signal({"--settings", settings, "--verbose", "--full-svf", "--no-syntax-check", "--result",
                                 record, "--result-log", log, file},
                                GetParam().signal, std::chrono::milliseconds(0));
    ASSERT_EQ(r.signal, 0) << "ended by the signal itself";
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.out.find("*** USER ABORTED ***"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tapsmith-cli: "), std::string::npos) << r.err;
    for (const std::string& text : {testing::file_text(record), testing::file_text(log)}) {
        const auto v = testing::parse_json(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ((*v)["outcome"].text, "aborted");
        EXPECT_EQ((*v)["exit_status"].number(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRun, ::testing::ValuesIn(stop_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// As `tapsmith-cli ... | head -1` once head has gone: the report cannot be written (exit 2),
// and the record says so.
TEST(StoppedRun, a_reader_that_went_away_is_a_write_error_with_a_record) {
    testing::ScratchFolder folder;
    const std::string settings = folder.write("settings.ini", "");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "STATE IDLE;\n";
    const std::string file = folder.write("p.svf", text);
    const std::string record = folder.file("r.json");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);  // nobody will ever read
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 2, folder.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {cli, "--settings", settings, "--no-execute", "--result", record, file};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // the test's own SIGPIPE disposition must not decide: the program sets its own
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    ASSERT_EQ(posix_spawn(&pid, cli.c_str(), &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(testing::file_text(folder.file("err.txt")), "tapsmith-cli: cannot write the report to standard output\n");
    const auto v = testing::parse_json(testing::file_text(record));
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["exit_status"].number(), 2);
}

// The record names the program that was read, whatever is at its path when the run ends.
TEST(StoppedRun, the_record_hashes_the_file_that_was_read_not_what_is_at_its_path_at_the_end) {
    struct Case {
        const char* name;
        void (*change)(const std::string& program, const std::string& other);
    };
    const Case cases[] = {
        {"swapped",
         [](const std::string& program, const std::string& other) { std::filesystem::rename(other, program); }},
        {"removed", [](const std::string& program, const std::string&) { std::filesystem::remove(program); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SimEnvironment sim;
        const std::string settings = sim.folder().write("settings.ini", "");
        const std::string file = sim.folder().write("long.svf", "STATE IDLE;\nRUNTEST 30.0 SEC;\n");
        const std::string other = sim.folder().write("other.svf", "STATE RESET;\n");
        const auto played = run::sha256_of_file(file);
        ASSERT_TRUE(played);
        const std::string record = sim.folder().file("r.json");
        const testing::Signalled r = testing::run_and_signal(
            {"--settings", settings, "--verbose", "--full-svf", "--no-syntax-check", "--result", record, file}, SIGINT,
            std::chrono::milliseconds(0), [&] {
                // the wait itself reaches the adapter: the pass has the file open by then
                while (testing::file_text(sim.trace_file()).find("scan_only") == std::string::npos)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                c.change(file, other);
            });
        EXPECT_EQ(r.exit_status, 1) << r.err;
        const auto v = testing::parse_json(testing::file_text(record));
        ASSERT_TRUE(v);
        EXPECT_EQ((*v)["program"]["sha256"].text, *played);
    }
}

struct RecordPathCase {
    const char* name;
    bool (*make)(const testing::ScratchFolder& folder, const std::string& path);
    const char* said;
};

const RecordPathCase record_path_cases[] = {
    {"fifo", [](const auto&, const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "a FIFO"},
    {"folder", [](const auto&, const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, "a folder"},
    {"symlink",
     [](const testing::ScratchFolder& f, const std::string& p) {
         return ::symlink(f.write("kept.json", "kept").c_str(), p.c_str()) == 0;
     },
     "a symbolic link"},
};

class RecordPathRefused : public ::testing::TestWithParam<RecordPathCase> {};

TEST_P(RecordPathRefused, is_one_message_exit_2_and_left_as_it_was) {
    testing::ScratchFolder folder;
    const std::string settings = folder.write("settings.ini", "");
    const std::string file = folder.write("p.svf", "STATE IDLE;\n");
    const std::string record = folder.file("r.json");
    ASSERT_TRUE(GetParam().make(folder, record));
    struct stat before {};
    ASSERT_EQ(::lstat(record.c_str(), &before), 0);
    const auto r = testing::run_command(cli, {"--settings", settings, "--no-execute", "--result", record, file});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "tapsmith-cli: --result: cannot write the record to " + record + ": it is " + GetParam().said +
                         ", not a regular file\n");
    struct stat after {};
    ASSERT_EQ(::lstat(record.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (std::filesystem::exists(folder.file("kept.json"))) {
        EXPECT_EQ(testing::file_text(folder.file("kept.json")), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordPathRefused, ::testing::ValuesIn(record_path_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapsmith::cli
