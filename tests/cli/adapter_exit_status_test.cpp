// tapsmith-cli ends an execute pass that showed an adapter message with exit status 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

class CliAdapterStatus : public ::testing::Test {
protected:
    Outcome run(const std::string& flags, const std::string& program_text,
                const std::string& executable = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli") {
        const std::string program = folder.write("program.svf", program_text);
        const std::string settings = folder.write("settings.ini", "");
        const std::string err = folder.file("err.txt");
        const std::string command = "'" + executable + "' --settings '" + settings + "' " + flags + " '" + program +
                                    "' >/dev/null 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        std::ifstream in(err);
        std::ostringstream text;
        text << in.rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    testing::ScratchFolder folder;
};

TEST_F(CliAdapterStatus, a_refused_chain_description_ends_with_status_3_and_names_the_line) {
    const std::string conf = folder.write("sim.conf", "device = plain ir=5\ndevice = gizmo\n");
    const testing::ScopedEnv env("TAPSMITH_SIM", conf);
    const Outcome r = run("", "STATE RESET;\nSTATE IDLE;\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(conf + " line 2: a device is \"plain\" or \"memory\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Connection to TARGET has been lost"), std::string::npos) << r.err;
}

TEST_F(CliAdapterStatus, a_lost_link_ends_with_status_3_whatever_the_error_count) {
    const std::string conf = folder.write("sim.conf", "fail_link_after = 5\n");
    const testing::ScopedEnv env("TAPSMITH_SIM", conf);
    EXPECT_EQ(run("--on-error retry", "FREQUENCY 1E6;\nSTATE IDLE;\nSTATE IDLE;\nSTATE IDLE;\nSTATE IDLE;\n").status,
              3);
}

TEST_F(CliAdapterStatus, a_driver_that_is_not_found_ends_with_status_3) {
    // A copy of the executable in a folder without driver libraries.
    const std::string lonely = folder.file("tapsmith-cli");
    std::filesystem::copy_file(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", lonely);
    const Outcome r = run("", "STATE IDLE;\n", lonely);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Appropriate driver NOT FOUND"), std::string::npos) << r.err;
}

TEST_F(CliAdapterStatus, a_syntax_check_alone_never_reaches_the_adapter) {
    const std::string conf = folder.write("sim.conf", "device = gizmo\n");
    const testing::ScopedEnv env("TAPSMITH_SIM", conf);
    const Outcome r = run("--no-execute", "STATE IDLE;\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tapsmith::cli
