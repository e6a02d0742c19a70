// Every file of the differential test, converted to XSVF by svf_to_xsvf.py, is played by
// tapsmith-cli as SVF and as XSVF against tapsmith-sim-server: the two recordings must be equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "differential/recording.hpp"

namespace tapsmith::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> svf_files() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/svf"))
        if (entry.path().extension() == ".svf") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    files.push_back(std::string(TAPSMITH_SOURCE_DIR) + "/examples/demo.svf");
    return files;
}

class SvfAndXsvf : public ::testing::TestWithParam<std::string> {};

TEST_P(SvfAndXsvf, the_converted_file_makes_the_same_updates) {
    const std::string svf = GetParam();
    ScratchFolder folder;
    const std::string xsvf = folder.file("converted.xsvf");
    const CommandResult converted = run_command(
        "/usr/bin/python3", {std::string(TAPSMITH_SOURCE_DIR) + "/tests/differential/svf_to_xsvf.py", svf, xsvf});
    ASSERT_EQ(converted.status, 0) << converted.err;

    const Recorded as_svf = record(folder, "svf", [&](const std::string& port) {
        return run_tapsmith_against(folder, port, {"--format", "svf"}, svf);
    });
    ASSERT_EQ(as_svf.client.status, 0) << as_svf.client.out << as_svf.client.err;
    ASSERT_EQ(as_svf.server_status, 0) << as_svf.server_errors;
    const Recorded as_xsvf = record(folder, "xsvf", [&](const std::string& port) {
        return run_tapsmith_against(folder, port, {"--format", "xsvf"}, xsvf);
    });
    ASSERT_EQ(as_xsvf.client.status, 0) << as_xsvf.client.out << as_xsvf.client.err;
    ASSERT_EQ(as_xsvf.server_status, 0) << as_xsvf.server_errors;

    ASSERT_FALSE(as_svf.lines.empty());
    EXPECT_EQ(as_svf.lines, as_xsvf.lines);
}

INSTANTIATE_TEST_SUITE_P(DifferentialFiles, SvfAndXsvf, ::testing::ValuesIn(svf_files()), [](const auto& info) {
    std::string name = fs::path(info.param).stem().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

}  // namespace
}  // namespace tapsmith::testing
