// The installed tree: cmake --install of this build into a scratch prefix, then the installed
// programs run from there: where the settings file lands, that the libraries come from the tree
// and never from the library search path, and the version.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/background_process.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

namespace fs = std::filesystem;

// A scratch folder with this build installed under `prefix`, and the user's configuration
// folder (XDG_CONFIG_HOME) and home of the programs run from it.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        prefix = folder.file("prefix");
        const CommandResult installed =
            run_command(TAPSMITH_CMAKE_COMMAND, {"--install", TAPSMITH_BUILD_DIR, "--prefix", prefix});
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
        config = folder.file("config");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("HOME", folder.file("home").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("TAPSMITH_SIM");
        // In the ASan build: fontconfig's own leak when the window ends early is not ours.
        ::setenv("LSAN_OPTIONS", "suppressions=" TAPSMITH_SOURCE_DIR "/tests/install/lsan.supp:print_suppressions=0",
                 1);
    }

    // Starts the installed window program, waits until it has set up its handling of SIGTERM
    // (the signal mask in /proc says so) and ends it with that signal, as a session's end does.
    int run_window_and_end_it(const std::string& bin) {
        BackgroundProcess window(bin + "/tapsmith", {}, folder.file("window.err"));
        EXPECT_TRUE(window.started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!catches_sigterm(window.pid()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(window.pid(), SIGTERM);
        return window.wait();
    }

    // What the window wrote on standard error, for a failure's message.
    std::string window_errors() const {
        std::stringstream text;
        text << std::ifstream(folder.file("window.err")).rdbuf();
        return text.str();
    }

    static bool catches_sigterm(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }

    CommandResult cli(const std::string& bin, const std::vector<std::string>& args) {
        return run_command(bin + "/tapsmith-cli", args, prefix + "/share/tapsmith/examples");
    }

    ScratchFolder folder;
    std::string prefix;
    std::string config;
};

TEST_F(InstalledTree, every_program_gives_the_builds_version) {
    for (const std::string program : {"tapsmith", "tapsmith-cli", "tapsmith-sim-server"}) {
        const CommandResult r = run_command(prefix + "/bin/" + program, {"--version"});
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_EQ(r.out, program + " " + TAPSMITH_VERSION + "\n");
    }
    const CommandResult unknown = run_command(prefix + "/bin/tapsmith", {"--no-such-option"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown option --no-such-option"), std::string::npos) << unknown.err;
}

TEST_F(InstalledTree, at_its_prefix_the_settings_live_in_the_users_configuration_folder) {
    ASSERT_EQ(run_window_and_end_it(prefix + "/bin"), 0) << window_errors();
    EXPECT_TRUE(fs::is_regular_file(config + "/tapsmith/tapsmith.INI"));
    EXPECT_FALSE(fs::exists(prefix + "/bin/tapsmith.INI"));

    // The command-line program reads the same file: a stored Network device without a target
    // stops the run, --settings still overrides the file.
    std::ofstream(config + "/tapsmith/tapsmith.INI") << "[Target Connection]\nDevice=3\n";
    const CommandResult stored = cli(prefix + "/bin", {"--quiet", "demo.svf"});
    EXPECT_EQ(stored.status, 3) << stored.out << stored.err;
    const CommandResult overridden = cli(prefix + "/bin", {"--settings", "/dev/null", "--quiet", "demo.svf"});
    EXPECT_EQ(overridden.status, 0) << overridden.out << overridden.err;
}

TEST_F(InstalledTree, a_relative_config_home_means_the_home_folders_dot_config) {
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ASSERT_EQ(run_window_and_end_it(prefix + "/bin"), 0) << window_errors();
    EXPECT_TRUE(fs::is_regular_file(folder.file("home/.config/tapsmith/tapsmith.INI")));
}

TEST_F(InstalledTree, a_settings_file_beside_the_executable_is_kept_there) {
    std::ofstream(prefix + "/bin/tapsmith.ini") << "[Target Connection]\nDevice=3\n";
    ASSERT_EQ(run_window_and_end_it(prefix + "/bin"), 0) << window_errors();
    EXPECT_FALSE(fs::exists(config + "/tapsmith"));
    std::stringstream text;
    text << std::ifstream(prefix + "/bin/tapsmith.ini").rdbuf();
    // Read at start and written back at the end, with every key.
    EXPECT_NE(text.str().find("Device = 3"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("[SVF_Player]"), std::string::npos) << text.str();
    EXPECT_EQ(cli(prefix + "/bin", {"--quiet", "demo.svf"}).status, 3);
}

TEST_F(InstalledTree, a_tree_moved_from_its_prefix_keeps_its_settings_beside_itself) {
    const std::string moved = folder.file("moved");
    fs::rename(prefix, moved);
    ASSERT_EQ(run_window_and_end_it(moved + "/bin"), 0) << window_errors();
    EXPECT_TRUE(fs::is_regular_file(moved + "/bin/tapsmith.INI"));
    EXPECT_FALSE(fs::exists(config + "/tapsmith"));
}

TEST_F(InstalledTree, the_libraries_come_from_the_tree_not_from_the_library_search_path) {
    // A broken driver library and player of the same names on LD_LIBRARY_PATH are never taken.
    const std::string decoys = folder.file("decoys");
    fs::create_directories(decoys);
    for (const char* name : {"cvxlink.so", "JAMPlayer.so"}) std::ofstream(decoys + "/" + name) << "not a library";
    const CommandResult r =
        run_command(prefix + "/bin/tapsmith-cli", {"--settings", "/dev/null", "--quiet", "demo.svf"},
                    prefix + "/share/tapsmith/examples", "", {"LD_LIBRARY_PATH=" + decoys});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(prefix + "/bin/cvxlink.so"));
}

}  // namespace
}  // namespace tapsmith::testing
