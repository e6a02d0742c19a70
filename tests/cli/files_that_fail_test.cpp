// tapsmith-cli when its files fail: the log or the text report on a full disk or where no file
// can be made. One line on standard error, exit status 2, no crash, and the report on standard
// output as far as it was built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "run_command.hpp"
#include "sim_environment.hpp"

namespace tapsmith::cli {
namespace {

using testing::CommandResult;

constexpr const char* program = "STATE IDLE;\nFOO;\n";
constexpr const char* syntax_report =
    "SYNTAX CHECK\nLine   2  FOO       UNKNOWN COMMAND or KEYWORD\n\n"
    "Commands: 2\nLines:    3\nErrors:   1\n\n";

class CliFilesThatFail : public ::testing::Test {
protected:
    CliFilesThatFail() { settings_ = folder.write("settings.ini", ""); }
    CommandResult cli(std::vector<std::string> args, const std::string& working_folder = "") {
        args.insert(args.begin(), {"--settings", settings_});
        return testing::run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", args,
                                    working_folder.empty() ? folder.path().string() : working_folder);
    }
    static std::size_t line_count(const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    testing::ScratchFolder folder;
    std::string settings_;
};

TEST_F(CliFilesThatFail, a_log_on_a_full_disk_is_one_message_and_the_report_stays) {
    std::filesystem::create_symlink("/dev/full", folder.path() / "scanhand.log");
    const std::string file = folder.write("p.svf", program);
    const CommandResult r = cli({"--log", "--no-execute", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tapsmith-cli: Cannot write scanhand.log: No space left on device\n");
    // the log is found full when it is closed, after the statistics of the pass
    EXPECT_EQ(r.out, std::string(syntax_report).substr(0, std::string(syntax_report).size() - 1));
}

TEST_F(CliFilesThatFail, a_log_that_fills_the_disk_mid_pass_is_one_message_and_the_report_so_far_stays) {
    std::filesystem::create_symlink("/dev/full", folder.path() / "scanhand.log");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "STATE IDLE;\n";
    const std::string file = folder.write("p.svf", text);
    const CommandResult r = cli({"--log", "--no-execute", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tapsmith-cli: Cannot write scanhand.log: No space left on device\n");
    EXPECT_EQ(r.out, "SYNTAX CHECK\n");
}

TEST_F(CliFilesThatFail, a_log_in_a_folder_that_cannot_be_written_is_one_message) {
    const std::string file = folder.write("p.svf", program);
    // /proc takes no new files, not even from root
    const CommandResult r = cli({"--log", "--no-execute", file}, "/proc");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tapsmith-cli: Cannot create scanhand.log: No such file or directory\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(CliFilesThatFail, a_text_report_on_a_full_disk_is_one_message_and_the_report_stays) {
    const std::string file = folder.write("p.svf", program);
    const std::string report = folder.file("p.txt");
    std::filesystem::create_symlink("/dev/full", report);
    const CommandResult r = cli({"--report", "--no-execute", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tapsmith-cli: Cannot write " + report + ": No space left on device\n");
    EXPECT_EQ(r.out, syntax_report);
}

TEST_F(CliFilesThatFail, a_text_report_that_cannot_be_created_is_one_message_and_the_report_stays) {
    const std::string file = folder.write("p.svf", program);
    std::filesystem::create_directory(folder.path() / "p.txt");
    CommandResult r = cli({"--report", "--no-execute", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tapsmith-cli: Cannot create " + folder.file("p.txt") + ": Is a directory\n");
    EXPECT_EQ(r.out, syntax_report);

    // a program file in a folder that takes no new files: the report cannot be put beside it
    r = cli({"--report", "--no-execute", "/proc/version"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tapsmith-cli: Cannot create /proc/version.txt: No such file or directory\n");
    EXPECT_EQ(line_count(r.out) >= 4, true) << r.out;
}

TEST_F(CliFilesThatFail, a_program_file_that_cannot_be_read_is_one_message) {
    // a file that opens but fails every read: this process's memory at address 0
    const CommandResult r = cli({"--no-execute", "/proc/self/mem"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tapsmith-cli: Cannot read /proc/self/mem: Input/output error\n");
    EXPECT_EQ(r.out, "SYNTAX CHECK\n");
}

}  // namespace
}  // namespace tapsmith::cli
