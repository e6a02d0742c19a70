// The examples of the README and of the documents under docs/ run as printed, on the simulated
// adapter and tapsmith-sim-server: the first runs, the --detect samples (their output compared
// line by line), detect-then-play against the server over each protocol, and the XSVF demo. A
// changed command or output in the documents, or a program that no longer does what they say,
// fails here.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "background_process.hpp"
#include "run_command.hpp"
#include "sim_environment.hpp"

namespace tapsmith::testing {
namespace {

const std::string source_dir = TAPSMITH_SOURCE_DIR;

// An environment variable unset for the lifetime of the object (the examples run in a
// newcomer's environment), then put back.
class UnsetEnv {
public:
    explicit UnsetEnv(const char* name) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::unsetenv(name);
    }
    ~UnsetEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
    }
    UnsetEnv(const UnsetEnv&) = delete;
    UnsetEnv& operator=(const UnsetEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A command line without its comment (two blanks or more, then "#").
std::string without_comment(const std::string& line) { return std::regex_replace(line, std::regex("\\s{2,}#.*$"), ""); }

// The documents whose examples run: the README, then those under docs/ in name order.
std::vector<std::string> documents() {
    std::vector<std::string> docs;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir + "/docs"))
        if (entry.path().extension() == ".md") docs.push_back(entry.path().string());
    std::sort(docs.begin(), docs.end());
    docs.insert(docs.begin(), source_dir + "/README.md");
    return docs;
}

// The lines of the first block of the documents that begins with `first` (its comment aside): an
// indented block (its lines without the indentation) or the rest of a fenced one. Empty when there
// is none.
std::vector<std::string> readme_block(const std::string& first) {
    const std::string indent = "    ";
    for (const std::string& document : documents()) {
        const std::vector<std::string> lines = read_lines(document);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool indented = without_comment(lines[i]) == indent + first;
            if (!indented && lines[i] != first) continue;
            std::vector<std::string> block;
            for (std::size_t j = i; j < lines.size(); ++j) {
                if (indented ? lines[j].rfind(indent, 0) != 0 : lines[j].rfind("```", 0) == 0) break;
                block.push_back(indented ? lines[j].substr(indent.size()) : lines[j]);
            }
            return block;
        }
    }
    return {};
}

// Runs README lines the way a shell would in the top of the source tree, in a scratch folder
// that holds build/dev/bin and tests as links to this build's and the sources', and a copy of
// the examples.
class ExampleShell {
public:
    explicit ExampleShell(const ScratchFolder& folder) : folder_(folder), cwd_(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder_.path() / "build/dev");
        std::filesystem::create_directory_symlink(TAPSMITH_BIN_DIR, folder_.path() / "build/dev/bin");
        // a copy: a JAM/STAPL example's player writes its .out and .err beside the example
        std::filesystem::copy(source_dir + "/examples", folder_.path() / "examples",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directory_symlink(source_dir + "/tests", folder_.path() / "tests");
        std::filesystem::current_path(folder_.path());  // the server's files go there too
    }
    ~ExampleShell() { std::filesystem::current_path(cwd_); }
    ExampleShell(const ExampleShell&) = delete;
    ExampleShell& operator=(const ExampleShell&) = delete;

    // One command line: "NAME=VALUE ... PROGRAM ARGS [&]  # comment", or "kill %1" for the
    // server started with "&". Paths under /tmp/ are taken into the scratch folder.
    CommandResult run(std::string line) {
        line = without_comment(line);
        for (const auto& [printed, actual] : ports_)
            line = std::regex_replace(line, std::regex("127\\.0\\.0\\.1:" + printed + "\\b"), "127.0.0.1:" + actual);
        std::istringstream words(line);
        std::vector<std::string> env;
        std::vector<std::string> args;
        for (std::string word; words >> word;) {
            if (word.rfind("/tmp/", 0) == 0) word = folder_.file(word.substr(5));
            if (args.empty() && std::regex_match(word, std::regex("[A-Z_]+=.*"))) env.push_back(word);
            else args.push_back(word);
        }
        if (args.empty()) return {};
        if (args == std::vector<std::string>{"kill", "%1"}) return stop_server();
        const std::string program = folder_.file(args.front());
        args.erase(args.begin());
        if (!args.empty() && args.back() == "&") {
            args.pop_back();
            return start_server(program, args);
        }
        return run_command(program, args, folder_.path().string(), "", env);
    }

private:
    // Starts the server with free ports for the ones printed, and learns which it took.
    CommandResult start_server(const std::string& program, std::vector<std::string> args) {
        std::vector<std::pair<std::string, std::string>> listeners;  // protocol, printed port
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "--rbb" || args[i] == "--xvc" || args[i] == "--dap") {
                listeners.emplace_back(args[i].substr(2), args[i + 1]);
                args[i + 1] = "0";
            }
        }
        server_ = std::make_unique<BackgroundProcess>(program, args, folder_.file("server-errors.txt"));
        CommandResult result{0, "", ""};
        for (const auto& [protocol, printed] : listeners) {
            const auto announced = server_->read_line(20000);
            if (!announced || announced->rfind(protocol + " ", 0) != 0)
                return {1, "", "the server named no " + protocol + " port"};
            ports_[printed] = announced->substr(protocol.size() + 1);
            result.out += *announced + "\n";
        }
        return result;
    }
    CommandResult stop_server() {
        if (!server_) return {1, "", "no server was started"};
        ::kill(server_->pid(), SIGTERM);
        const int status = server_->wait();
        server_.reset();
        ports_.clear();
        // stopped by the signal, and by nothing before it
        return {status == 128 + SIGTERM ? 0 : 1, "", "server status " + std::to_string(status)};
    }

    const ScratchFolder& folder_;
    std::filesystem::path cwd_;
    std::unique_ptr<BackgroundProcess> server_;
    std::map<std::string, std::string> ports_;  // printed port -> the one the server took
};

class ReadmeExamples : public ::testing::Test {
protected:
    ScratchFolder folder;
    // A newcomer's environment: no simulated adapter configuration, device list or settings of
    // their own (the user folder is the empty scratch one), and no display.
    UnsetEnv no_sim{"TAPSMITH_SIM"};
    UnsetEnv no_devices{"TAPSMITH_DEVICES"};
    ScopedEnv config_home{"XDG_CONFIG_HOME", folder.file("config")};
    ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    ExampleShell shell{folder};
};

TEST_F(ReadmeExamples, every_listed_block_runs_and_ends_with_status_0) {
    const char* const blocks[] = {
        "build/dev/bin/tapsmith-cli examples/demo.svf",  // the README's first runs
        "build/dev/bin/tapsmith-sim-server --rbb 9824 --xvc 2542 --record updates.txt &",
        "build/dev/bin/tapsmith-sim-server --dap 4441 --record updates.txt &",
        "tests/differential/svf_to_xsvf.py examples/demo.svf /tmp/demo.xsvf",
    };
    for (const char* first : blocks) {
        SCOPED_TRACE(first);
        const std::vector<std::string> block = readme_block(first);
        ASSERT_FALSE(block.empty()) << "no document has a block that begins with this line";
        for (const std::string& line : block) {
            SCOPED_TRACE(line);
            // the window is part of the example only where it was built
            if (line.rfind("build/dev/bin/tapsmith ", 0) == 0 &&
                !std::filesystem::exists(std::string(TAPSMITH_BIN_DIR) + "/tapsmith"))
                continue;
            const CommandResult r = shell.run(line);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        }
    }
    // the server made a record of what its clients did
    EXPECT_FALSE(read_lines(folder.file("updates.txt")).empty());
}

TEST_F(ReadmeExamples, the_samples_are_what_the_commands_print) {
    struct Sample {
        const char* first;
        int commands;
    };
    const Sample samples[] = {
        // the default chain, and the chain of known parts
        {"$ build/dev/bin/tapsmith-cli --device corvex --detect", 2},
        // a JAM/STAPL file's actions, and its run
        {"$ build/dev/bin/tapsmith-cli --type jam --list-actions examples/idcode.stapl", 2},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.first);
        const std::vector<std::string> block = readme_block(sample.first);
        ASSERT_FALSE(block.empty());
        int commands = 0;
        for (std::size_t i = 0; i < block.size();) {
            ASSERT_EQ(block[i].rfind("$ ", 0), 0u) << block[i];
            const std::string command = block[i].substr(2);
            std::string expected;
            for (++i; i < block.size() && block[i].rfind("$ ", 0) != 0; ++i) expected += block[i] + "\n";
            SCOPED_TRACE(command);
            const CommandResult r = shell.run(command);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, expected);
            ++commands;
        }
        EXPECT_EQ(commands, sample.commands);
    }
}

}  // namespace
}  // namespace tapsmith::testing
