// Files that fail under the player: the program file removed or made unreadable between the
// passes, the log on a full disk or where it cannot be created. Each ends the run with one
// failure the front end shows, never a crash, and the report built so far stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/io_error.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {
namespace {

using Lines = std::vector<std::string>;

// A recording host that does something to the files when the execute pass is announced,
// between the two passes.
class BetweenPassesHost : public testing::RecordingHost {
public:
    std::function<void()> between_passes;
    void set_status(std::string_view text) override {
        RecordingHost::set_status(text);
        if (text == "Programming ...       " && between_passes) between_passes();
    }
};

// Runs in its own scratch folder, which is the working folder while it lives (the log is
// written there).
class FilesThatFail : public ::testing::Test {
protected:
    FilesThatFail() : old_folder_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder.path());
        host.opts.device = run::Device::None;
        host.opts.file_name = folder.write("program.svf", "STATE IDLE;\nSTATE RESET;\n");
    }
    ~FilesThatFail() override { std::filesystem::current_path(old_folder_); }

    // do_svf_file, with what it throws as its text (empty when nothing was thrown).
    std::string run() {
        try {
            player.do_svf_file();
        } catch (const IoError& e) {
            return e.what();
        }
        return {};
    }
    static Lines syntax_report() { return {"SYNTAX CHECK", "", "Commands: 2", "Lines:    3", "Errors:   0", ""}; }

    testing::ScratchFolder folder;
    BetweenPassesHost host;
    testing::FakeClock clock;
    run::RunControl control;
    jtag_io::Adapter adapter{host, host};
    Player player{host, control, adapter, clock};

private:
    std::filesystem::path old_folder_;
};

TEST_F(FilesThatFail, a_program_file_removed_between_the_passes_is_not_found_and_the_syntax_report_stays) {
    host.between_passes = [&] { std::filesystem::remove(host.opts.file_name); };
    EXPECT_EQ(run(), "");
    EXPECT_EQ(host.messages, Lines{"File Not Found"});
    EXPECT_EQ(host.report, syntax_report());
}

TEST_F(FilesThatFail, a_folder_put_in_place_of_the_program_file_is_not_found) {
    host.between_passes = [&] {
        std::filesystem::remove(host.opts.file_name);
        std::filesystem::create_directory(host.opts.file_name);
    };
    EXPECT_EQ(run(), "");
    EXPECT_EQ(host.messages, Lines{"File Not Found"});
    EXPECT_EQ(host.report, syntax_report());
}

TEST_F(FilesThatFail, a_program_file_that_cannot_be_read_in_the_second_pass_ends_the_run_with_its_reason) {
    // The program is reached through a link that is turned, between the passes, to a file that
    // opens but fails every read (this process's memory at address 0).
    const std::string link = folder.file("link.svf");
    std::filesystem::create_symlink(host.opts.file_name, link);
    host.opts.file_name = link;
    host.between_passes = [&] {
        std::filesystem::remove(link);
        std::filesystem::create_symlink("/proc/self/mem", link);
    };
    EXPECT_EQ(run(), "Cannot read " + link + ": Input/output error");
    Lines expected = syntax_report();
    expected.push_back("RUNNING");
    EXPECT_EQ(host.report, expected);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(player.reader().is_open());
}

TEST_F(FilesThatFail, a_log_on_a_full_disk_ends_the_run_with_one_failure) {
    std::filesystem::create_symlink("/dev/full", run::log_file_name);
    host.opts.logging = true;
    // short: the log fails when it is closed, after the statistics; long: while the pass runs
    for (const int statements : {2, 2000}) {
        SCOPED_TRACE(statements);
        std::string program;
        for (int i = 0; i < statements; ++i) program += "STATE IDLE;\n";
        folder.write("program.svf", program);
        host.report.clear();
        EXPECT_EQ(run(), "Cannot write scanhand.log: No space left on device");
        ASSERT_FALSE(host.report.empty());
        EXPECT_EQ(host.report.front(), "SYNTAX CHECK");
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(player.log_open());
        EXPECT_FALSE(player.reader().is_open());
    }
}

TEST_F(FilesThatFail, a_log_that_cannot_be_created_ends_the_run_before_the_pass) {
    std::filesystem::create_directory(run::log_file_name);
    host.opts.logging = true;
    EXPECT_EQ(run(), "Cannot create scanhand.log: Is a directory");
    EXPECT_TRUE(host.report.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FilesThatFail, a_log_in_a_folder_nobody_can_write_ends_the_run_before_the_pass) {
    // /proc takes no new files, not even from root
    std::filesystem::current_path("/proc");
    host.opts.logging = true;
    const std::string failure = run();
    EXPECT_EQ(failure.rfind("Cannot create scanhand.log: ", 0), 0u) << failure;
    EXPECT_TRUE(host.report.empty());
}

}  // namespace
}  // namespace tapsmith::svf
