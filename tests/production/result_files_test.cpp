// Result files: a record replaces the old one whole; lines that several processes append at once
// are never cut or mixed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "production/result_files.hpp"
#include "support/json_value.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::run {
namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ResultFile, replaces_the_old_file_whole_and_leaves_no_temporary_file) {
    testing::ScratchFolder folder;
    const std::string path = folder.write("result.json", "old");
    std::string problem;
    ASSERT_TRUE(write_file_whole(path, "{\"new\":1}\n", problem)) << problem;
    EXPECT_EQ(read_all(path), "{\"new\":1}\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_FALSE(write_file_whole(folder.file("no/such/folder/result.json"), "x", problem));
    EXPECT_NE(problem.find("no/such/folder"), std::string::npos) << problem;
}

// Lines far longer than a pipe's atomic size (4096) and than one page, from several processes
// at once: each must come out whole, on a line of its own.
TEST(ResultLog, lines_appended_by_several_processes_at_once_stay_whole) {
    testing::ScratchFolder folder;
    const std::string log = folder.file("results.jsonl");
    constexpr int processes = 6;
    constexpr int lines_each = 30;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int n = 0; n < lines_each; ++n) {
                const std::size_t pad = 1000 + static_cast<std::size_t>((p * 7919 + n * 104729) % 150000);
                const std::string line = "{\"p\":" + std::to_string(p) + ",\"n\":" + std::to_string(n) + ",\"pad\":\"" +
                                         std::string(pad, static_cast<char>('a' + p)) + "\"}";
                std::string problem;
                ok = append_line(log, line, problem) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(read_all(log));
    std::string line;
    std::vector<int> seen(processes, 0);
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const auto v = testing::parse_json(line);
        ASSERT_TRUE(v) << "line " << count << " is not JSON: " << line.substr(0, 80);
        const auto p = (*v)["p"].number();
        ASSERT_TRUE(p >= 0 && p < processes);
        EXPECT_EQ((*v)["pad"].text.find_first_not_of(static_cast<char>('a' + p)), std::string::npos)
            << "another process's bytes inside the line";
        EXPECT_EQ((*v)["n"].number(), seen[static_cast<std::size_t>(p)]++) << "a process's lines in its order";
    }
    EXPECT_EQ(count, processes * lines_each);
}

}  // namespace
}  // namespace tapsmith::run
