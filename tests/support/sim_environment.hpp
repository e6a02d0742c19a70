// SimEnvironment: a scratch folder, TAPSMITH_SIM naming a configuration written there, and the
// simulated adapter's trace read back one call a line.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/files.hpp"

namespace tapsmith::testing {

// Sets an environment variable for the lifetime of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        platform::set_environment(name, value);
    }
    ~ScopedEnv() {
        if (old_) platform::set_environment(name_, *old_);
        else platform::unset_environment(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A folder of its own per test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() / ("tapsmith_" + std::to_string(platform::process_id()) + "_" +
                                                          info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first word and the small arguments of each trace line ("scan_only count=10240"): the bit
// vectors are left out, so that long scans compare as short lines.
inline std::vector<std::string> trace_calls(const std::string& path) {
    std::vector<std::string> calls;
    for (const std::string& line : read_lines(path)) {
        std::string call;
        std::size_t pos = 0;
        while (pos < line.size()) {
            const auto end = line.find(' ', pos);
            const std::string word = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (word.rfind("send=", 0) != 0 && word.rfind("capture=", 0) != 0) call += (call.empty() ? "" : " ") + word;
            if (end == std::string::npos) break;
            pos = end + 1;
        }
        calls.push_back(call);
    }
    return calls;
}

// The scratch folder with a configuration (the given lines plus a trace line) named by
// TAPSMITH_SIM.
class SimEnvironment {
public:
    explicit SimEnvironment(const std::string& config_lines = "")
        : trace_(folder_.file("trace.txt")),
          config_(folder_.write("sim.conf", config_lines + "trace = " + trace_ + "\n")), env_("TAPSMITH_SIM", config_) {
    }

    const ScratchFolder& folder() const { return folder_; }
    const std::string& trace_file() const { return trace_; }
    const std::string& config_file() const { return config_; }
    std::vector<std::string> trace_lines() const { return read_lines(trace_); }
    std::vector<std::string> calls() const { return trace_calls(trace_); }
    bool trace_exists() const { return std::filesystem::exists(trace_); }

private:
    ScratchFolder folder_;
    std::string trace_;
    std::string config_;
    ScopedEnv env_;
};

}  // namespace tapsmith::testing
