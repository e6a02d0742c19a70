// Every reader of a named configuration-like file takes a regular file (through a symbolic link
// too) and refuses at once, with a message naming the path and what it is, a FIFO nobody writes,
// a device that never ends, a folder and a file larger than its limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chain/device_list.hpp"
#include "config_file.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "settings/settings_file.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/chain_statements.hpp"
#include "svf_player/source_file.hpp"
#include "xsvf_player/reader.hpp"

namespace tapsmith {
namespace {

using testing::ScratchFolder;

// One reader: a text it takes, and what it says about `path` ("" when it took it). A program
// file has no size limit.
struct Reader {
    const char* name;
    std::string valid_text;
    std::function<std::string(const std::string& path)> problem_with;
    bool limited = true;
};

template <typename Open>
std::string thrown_by(Open open) {
    try {
        open();
    } catch (const IoError& e) {
        return e.what();
    }
    return {};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

std::vector<Reader> readers() {
    return {
        {"platform::read_regular_file", "anything\n",
         [](const std::string& path) {
             std::string text;
             std::string problem;
             platform::read_regular_file(path, platform::max_small_file_size, text, problem);
             return problem;
         }},
        {"driver configuration", "tdo_stuck = 0\n",
         [](const std::string& path) {
             std::string text;
             std::string problem;
             driver_kit::read_config_file(path, text, problem);
             return problem;
         }},
        {"TAPSMITH_DEVICES", "# no devices\n",
         [](const std::string& path) {
             const testing::ScopedEnv env("TAPSMITH_DEVICES", path);
             std::vector<std::string> problems;
             jtag::load_device_list("/nonexistent-folder", problems);
             return joined(problems);
         }},
        {"--settings", "[Application]\nPage=1\n",
         [](const std::string& path) {
             std::string problem;
             settings::load_settings(path, problem);
             return problem;
         }},
        {"tapsmith-sim-server --chain", "# the default chain\n",
         [](const std::string& path) {
             // With a chain it takes, the server listens, waits a second for a client and ends.
             const auto result = testing::run_command(
                 TAPSMITH_SIM_SERVER, {"--rbb", "0", "--clients", "1", "--timeout", "1", "--chain", path});
             if (result.out.rfind("rbb ", 0) == 0) return std::string{};
             return result.err;
         }},
        {"SVF program file", "RUNTEST 1 TCK;\n",
         [](const std::string& path) {
             svf::SourceFile file;
             bool at_end = false;
             return thrown_by([&] { file.open(path, at_end); });
         },
         false},
        {"XSVF program file", std::string(1, '\0'),
         [](const std::string& path) {
             xsvf::Reader reader;
             return thrown_by([&] { reader.open(path); });
         },
         false},
    };
}

struct Case {
    const char* name;
    std::function<std::string(const ScratchFolder& folder, const Reader& reader)> make;  // the path
    std::string expected;  // after the path in the message; "" when the reader takes it
};

TEST(NamedFileReaders, take_regular_files_and_refuse_everything_else_at_once) {
    const std::vector<Case> cases = {
        {"a FIFO without a writer",
         [](const ScratchFolder& folder, const Reader&) {
             const std::string path = folder.file("fifo");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         ": a FIFO, not a regular file"},
        {"/dev/zero", [](const ScratchFolder&, const Reader&) { return std::string("/dev/zero"); },
         ": a character device, not a regular file"},
        {"a folder",
         [](const ScratchFolder& folder, const Reader&) {
             std::filesystem::create_directory(folder.file("folder"));
             return folder.file("folder");
         },
         ": a folder, not a regular file"},
        {"a symbolic link to a regular file",
         [](const ScratchFolder& folder, const Reader& reader) {
             const std::string target = folder.write("target", reader.valid_text);
             std::filesystem::create_symlink(target, folder.file("link"));
             return folder.file("link");
         },
         ""},
        {"a regular file one byte over 1 MiB",
         [](const ScratchFolder& folder, const Reader&) {
             return folder.write("large", std::string(platform::max_small_file_size, '\n') + "#");
         },
         " is larger than 1 MiB"},
    };
    for (const Reader& reader : readers()) {
        for (const Case& c : cases) {
            if (!reader.limited && c.expected.find("larger") != std::string::npos) continue;
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            const ScratchFolder folder;
            const std::string path = c.make(folder, reader);
            const std::string problem = reader.problem_with(path);
            if (c.expected.empty()) EXPECT_EQ(problem, "");
            else EXPECT_NE(problem.find(path + c.expected), std::string::npos) << problem;
        }
    }
}

TEST(NamedFileReaders, read_a_file_at_the_limit_whole_and_name_a_missing_one) {
    const ScratchFolder folder;
    const std::string at_limit = folder.write("at_limit", std::string(100, 'x'));
    std::string text;
    std::string problem;
    EXPECT_TRUE(platform::read_regular_file(at_limit, 100, text, problem)) << problem;
    EXPECT_EQ(text, std::string(100, 'x'));
    EXPECT_FALSE(platform::read_regular_file(at_limit, 99, text, problem));
    EXPECT_EQ(problem, at_limit + " is larger than 99 bytes");
    EXPECT_EQ(text, "");
    EXPECT_FALSE(platform::read_regular_file(folder.file("absent"), 100, text, problem));
    EXPECT_EQ(problem, "cannot open " + folder.file("absent") + ": No such file or directory");
}

TEST(NamedFileReaders, byte_limits_read_in_the_largest_whole_unit) {
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {1u << 20, "1 MiB"}, {64u << 10, "64 KiB"}, {1000, "1000 bytes"}, {(1u << 20) + 1024, "1025 KiB"}};
    for (const auto& [limit, text] : cases) EXPECT_EQ(platform::byte_limit_text(limit), text) << limit;
}

// The searches made before an SVF file is played find nothing in a FIFO or a device and end at
// once; the player then refuses the file.
TEST(NamedFileReaders, the_searches_before_playing_pass_over_a_fifo_and_a_device) {
    const ScratchFolder folder;
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string regular = folder.write("own.svf", "HIR 8 TDI (00);\n");
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        EXPECT_FALSE(svf::find_idcode_check(path)) << path;
        EXPECT_FALSE(svf::find_own_padding(path)) << path;
    }
    EXPECT_TRUE(svf::find_own_padding(regular));
}

}  // namespace
}  // namespace tapsmith
