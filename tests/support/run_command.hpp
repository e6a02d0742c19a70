// run_command: runs an executable with arguments and standard input, and collects its output.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/console.hpp"

namespace tapsmith::testing {

struct CommandResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// The "NAME=value" entries of `extra_env` as changes to the environment.
inline std::vector<platform::EnvironmentChange> environment_changes(const std::vector<std::string>& extra_env) {
    std::vector<platform::EnvironmentChange> changes;
    for (const std::string& entry : extra_env) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        changes.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    return changes;
}

// The exit status of a child's end, or 128 + the signal.
inline int status_of(const platform::ChildExit& end) { return end.signalled ? 128 + end.code : end.code; }

// Runs `program` with `args` in `directory`; `input` is fed to its standard input (then closed).
inline CommandResult run_command(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& directory = ".", const std::string& input = "",
                                 const std::vector<std::string>& extra_env = {}) {
    // The input from a file of its own: the child reads it as it likes, nobody waits on a pipe.
    const std::filesystem::path input_file =
        std::filesystem::temp_directory_path() / ("tapsmith_input_" + std::to_string(platform::process_id()) + "_" +
                                                  std::to_string(reinterpret_cast<std::uintptr_t>(&input)));
    std::ofstream(input_file, std::ios::binary) << input;
    platform::ChildLaunch launch;
    launch.program = program;
    launch.arguments = args;
    launch.environment = environment_changes(extra_env);
    launch.input_file = input_file.string();
    launch.folder = directory;
    launch.output = platform::ChildOutput::pipe();
    launch.errors = platform::ChildOutput::pipe();
    platform::ChildProcess child;
    std::string error;
    CommandResult result;
    const bool started = child.start(launch, error);
    if (started) {
        platform::ChildProcess* const children[] = {&child};
        bool out_open = true;
        bool err_open = true;
        while (out_open || err_open) {
            platform::ChildProcess::wait_for_output(children, -1);
            if (out_open) out_open = child.read(platform::ChildPipe::Output, result.out);
            if (err_open) err_open = child.read(platform::ChildPipe::Errors, result.err);
        }
        result.status = status_of(child.wait());
    }
    std::error_code ignored;
    std::filesystem::remove(input_file, ignored);
    return result;
}

}  // namespace tapsmith::testing
