// A record written by rename replaces only a missing path or a regular file: whatever else is at
// the path (a FIFO, socket, folder, symbolic link or device node) is refused and left as it was.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "production/result_files.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::run {
namespace {

// Makes the thing at `path`; false when this machine does not let the test make it.
using Maker = std::function<bool(const testing::ScratchFolder&, const std::string& path)>;

struct PathKind {
    const char* name;
    Maker make;
    mode_t type;       // what lstat() must still say afterwards
    const char* said;  // how the refusal names it
};

bool make_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

const PathKind kinds[] = {
    {"fifo", [](const auto&, const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO, "a FIFO"},
    {"folder", [](const auto&, const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, S_IFDIR, "a folder"},
    {"socket", [](const auto&, const std::string& p) { return make_socket(p); }, S_IFSOCK, "a socket"},
    {"symlink_to_a_file",
     [](const testing::ScratchFolder& f, const std::string& p) {
         return ::symlink(f.write("target.json", "old").c_str(), p.c_str()) == 0;
     },
     S_IFLNK, "a symbolic link"},
    {"dangling_symlink",
     [](const testing::ScratchFolder& f, const std::string& p) {
         return ::symlink(f.file("nowhere.json").c_str(), p.c_str()) == 0;
     },
     S_IFLNK, "a symbolic link"},
    // a node of the null device made in the scratch folder (root only): never the system's own
    {"device_node",
     [](const auto&, const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, S_IFCHR,
     "a device"},
};

class RecordPathKind : public ::testing::TestWithParam<PathKind> {};

TEST_P(RecordPathKind, is_refused_and_left_as_it_was) {
    testing::ScratchFolder folder;
    const std::string path = folder.file("result.json");
    if (!GetParam().make(folder, path)) GTEST_SKIP() << "this machine cannot make a " << GetParam().name;
    std::string problem;
    EXPECT_FALSE(write_file_whole(path, "{\"new\":1}\n", problem));
    EXPECT_EQ(problem, "cannot write the record to " + path + ": it is " + GetParam().said + ", not a regular file");
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, GetParam().type);
    // no temporary file beside it, and a symbolic link's file untouched
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().string().find(".json."), std::string::npos) << entry.path();
    if (std::filesystem::exists(folder.file("target.json"))) {
        std::ifstream in(folder.file("target.json"));
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordPathKind, ::testing::ValuesIn(kinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordPathKind, a_missing_path_and_a_regular_file_are_written) {
    testing::ScratchFolder folder;
    std::string problem;
    ASSERT_TRUE(write_file_whole(folder.file("new.json"), "1\n", problem)) << problem;
    const std::string old = folder.write("old.json", "old");
    ASSERT_TRUE(write_file_whole(old, "2\n", problem)) << problem;
    std::ifstream in(old);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "2");
}

}  // namespace
}  // namespace tapsmith::run
