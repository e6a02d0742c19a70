// The benchmarks' null driver library: the adapter accepts it as cvxlink.so, and it sends TDI
// back as TDO, so that a file whose verifies expect their own TDI plays without an error.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/library_files.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

class NullDriver : public ::testing::Test {
protected:
    NullDriver() {
        for (const char* name : {"bin/tapsmith-cli", "bench_drivers/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink")}) {
            const std::filesystem::path from = std::filesystem::path(TAPSMITH_BIN_DIR).parent_path() / name;
            std::filesystem::copy_file(from, folder.path() / from.filename());
        }
    }

    testing::CommandResult play(const std::string& program_text) {
        folder.write("program.svf", program_text);
        return testing::run_command(folder.file("tapsmith-cli"), {"--settings", "/dev/null", "program.svf"},
                                    folder.path().string());
    }

    testing::ScratchFolder folder;
};

TEST_F(NullDriver, verifies_that_expect_their_own_tdi_pass) {
    const testing::CommandResult r = play(
        "SIR 8 TDI (C1);\nSDR 20 TDI (ABCDE) TDO (ABCDE);\nRUNTEST 100 TCK;\n"
        "SDR 12000 TDI (" +
        std::string(3000, '5') + ") TDO (" + std::string(3000, '5') + ");\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("RUNNING"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Commands: 4\nLines:    5\nErrors:   0\n"), std::string::npos) << r.out;
}

TEST_F(NullDriver, a_verify_that_expects_other_bits_fails) {
    const testing::CommandResult r = play("SDR 8 TDI (A5) TDO (5A);\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find(" back: A5"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tapsmith::cli
