// Every real SVF file of the corpus goes through the syntax check to its statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/player_fixture.hpp"

namespace tapsmith::testing {
namespace {

class CorpusSyntax : public PlayerFixture {};

TEST_F(CorpusSyntax, every_file_reaches_its_statistics) {
    const std::filesystem::path folder = std::filesystem::path(TAPSMITH_CORPUS_DIR) / "svf";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    host.opts.on_scan_error = run::OnScanError::Retry;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        host.report.clear();
        host.opts.file_name = file.string();
        syntax_pass();
        const auto& r = host.report;
        ASSERT_GE(r.size(), 6u);
        EXPECT_EQ(r.front(), "SYNTAX CHECK");
        const std::size_t n = r.size();
        EXPECT_EQ(r[n - 5], "");
        EXPECT_EQ(r[n - 4].rfind("Commands: ", 0), 0u) << r[n - 4];
        EXPECT_EQ(r[n - 3].rfind("Lines:    ", 0), 0u) << r[n - 3];
        EXPECT_EQ(r[n - 2].rfind("Errors:   ", 0), 0u) << r[n - 2];
        EXPECT_EQ(r[n - 1], "");
    }
}

}  // namespace
}  // namespace tapsmith::testing
