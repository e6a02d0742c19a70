// JamFixture: a JAM/STAPL run in a folder of its own, with a recording host and scripted dialogs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engines/recording_host.hpp"
#include "jam/jam_runner.hpp"

namespace tapsmith::testing {

// Answers the two dialogs from its members and writes each use as a line:
// "choose: ERASE|PROGRAM|VERIFY" or "request".
class RecordingDialogs : public jam::JamDialogs {
public:
    std::vector<std::string> calls;
    std::optional<std::size_t> choice;  // the choice dialog's answer; nothing is Cancel
    std::optional<std::string> typed;   // the request dialog's answer; nothing is Cancel

    std::optional<std::size_t> choose_action(const std::vector<std::string>& names) override {
        std::string call = "choose: ";
        for (std::size_t i = 0; i < names.size(); ++i) call += (i == 0 ? "" : "|") + names[i];
        calls.push_back(call);
        return choice;
    }
    std::optional<std::string> request_action() override {
        calls.emplace_back("request");
        return typed;
    }
};

class JamFixture : public ::testing::Test {
protected:
    JamFixture() {
        dir_ =
            std::filesystem::temp_directory_path() / ("tapsmith_jam_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~JamFixture() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path(name);
    }

    // One run of the window's JAM/STAPL procedure over `file` with the given player library.
    jam::JamRunResult run(const std::string& file, const std::string& library = TAPSMITH_JAM_PLAYER) {
        host.opts.file_name = file;
        jam::JamRunner runner(host, dialogs, library);
        return runner.do_jam_file();
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

    // The stand-in player's .out lines for one run that found its action.
    static std::vector<std::string> player_header(const std::string& jam, const std::string& action,
                                                  const std::string& port, const std::string& tck) {
        return {"JAM/STAPL stand-in player: no JTAG operation is carried out",
                "File:   " + jam,
                "Action: " + action,
                "Port:   " + port,
                "TCK:    " + tck,
                "Output: " + jam::with_extension(jam, ".out") + ", " + jam::with_extension(jam, ".err")};
    }

    RecordingHost host;
    RecordingDialogs dialogs;
    std::filesystem::path dir_;
};

inline const std::string separator(jam::separator_line);

}  // namespace tapsmith::testing
