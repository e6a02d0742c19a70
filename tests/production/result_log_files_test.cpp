// The result log is appended to only when it is a regular file (or will be one): a FIFO, a
// device or a folder is refused at once with a message naming it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "production/result_files.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith {
namespace {

using testing::ScratchFolder;

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ResultLogFiles, a_line_is_appended_only_to_a_regular_file) {
    struct Case {
        const char* name;
        std::function<std::string(const ScratchFolder&)> make;  // the path
        std::string expected;  // the problem after "cannot open <path>"; "" when appended
    };
    const std::vector<Case> cases = {
        {"a FIFO without a reader",
         [](const ScratchFolder& folder) {
             const std::string path = folder.file("fifo");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         ": a FIFO, not a regular file"},
        {"/dev/zero", [](const ScratchFolder&) { return std::string("/dev/zero"); },
         ": a character device, not a regular file"},
        {"a folder",
         [](const ScratchFolder& folder) {
             std::filesystem::create_directory(folder.file("folder"));
             return folder.file("folder");
         },
         ": a folder, not a regular file"},
        {"a symbolic link to a regular file",
         [](const ScratchFolder& folder) {
             std::filesystem::create_symlink(folder.write("log", "first\n"), folder.file("link"));
             return folder.file("link");
         },
         ""},
        {"a new file", [](const ScratchFolder& folder) { return folder.file("new"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const std::string path = c.make(folder);
        const std::string before = c.expected.empty() ? contents(path) : "";
        std::string problem;
        const bool appended = run::append_line(path, "record", problem);
        if (c.expected.empty()) {
            EXPECT_TRUE(appended) << problem;
            EXPECT_EQ(contents(path), before + "record\n");
        } else {
            EXPECT_FALSE(appended);
            EXPECT_EQ(problem, "cannot open " + path + c.expected);
        }
    }
}

}  // namespace
}  // namespace tapsmith
