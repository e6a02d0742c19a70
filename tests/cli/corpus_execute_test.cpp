// Every corpus file through both passes of tapsmith-cli against the simulated adapter.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_command.hpp"

namespace {

TEST(CorpusExecute, every_file_is_played_to_its_end_on_the_simulated_chain) {
    const std::filesystem::path corpus = std::filesystem::path(TAPSMITH_CORPUS_DIR) / "svf";
    const std::string cli = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli";
    const auto work = std::filesystem::temp_directory_path() / ("corpus_exec_" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto r = tapsmith::testing::run_command(
            cli, {"--settings", "/dev/null", "--on-error", "retry", "--retries", "1", entry.path().string()},
            work.string(), "", {"TAPSMITH_SIM="});
        // mismatches against a chain that is not the file's target are expected; a crash,
        // an adapter failure or a missing statistics block is not
        EXPECT_LE(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("RUNNING\n"), std::string::npos);
        EXPECT_NE(r.out.rfind("Errors:   "), r.out.find("Errors:   "));
        ++files;
    }
    EXPECT_GT(files, 30);
    std::filesystem::remove_all(work);
}

}  // namespace
