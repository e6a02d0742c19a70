// PlayerFixture: a Player over a RecordingHost, the adapter (no Device chosen) and a FakeClock,
// with helpers that write an SVF snippet to a file and run passes over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::testing {

class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() {
        dir_ =
            std::filesystem::temp_directory_path() / ("tapsmith_test_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        host.opts.on_scan_error = run::OnScanError::Retry;
        host.opts.retry_text = "10";
        // No Device chosen: the adapter tries nothing, shows nothing, and every operation does
        // nothing (captured vectors keep what they hold). A test that wants the simulated adapter
        // beside the test executables chooses Corvex (cvxlink.so) or Corvex2 (cvxlink2.so).
        host.opts.device = run::Device::None;
    }
    ~PlayerFixture() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Writes `text` as the program file (bytes as given) and names it in the options.
    std::string write_program(const std::string& text, const std::string& name = "program.svf") {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        host.opts.file_name = path.string();
        return path.string();
    }
    void syntax_pass() { player->run_syntax_check(); }
    // The error lines ("Line ...") of the report.
    std::vector<std::string> error_lines() const {
        std::vector<std::string> lines;
        for (const auto& line : host.report)
            if (line.rfind("Line ", 0) == 0) lines.push_back(line);
        return lines;
    }
    // One pass over `program` on an empty report; its error lines.
    std::vector<std::string> syntax_errors(const std::string& program) {
        host.report.clear();
        write_program(program);
        syntax_pass();
        return error_lines();
    }
    std::vector<std::string> execute_errors(const std::string& program) {
        host.report.clear();
        write_program(program);
        execute_pass();
        return error_lines();
    }
    void execute_pass() { player->run_pass(svf::PassMode::Execute); }

    std::filesystem::path dir_;
    RecordingHost host;
    run::RunControl control;
    FakeClock clock;
    std::unique_ptr<jtag_io::Adapter> adapter = std::make_unique<jtag_io::Adapter>(host, host);
    std::unique_ptr<svf::Player> player = std::make_unique<svf::Player>(host, control, *adapter, clock);
};

}  // namespace tapsmith::testing
