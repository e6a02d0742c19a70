// What the station reads besides its slots' output: the station file, the serials on standard
// input, the settings, the result log. None of them may block or be read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith {
namespace {

using testing::ScratchFolder;

TEST(StationInputs, a_fifo_or_a_device_for_an_input_ends_the_station_at_once_with_its_name) {
    const ScratchFolder folder;
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.write("board.svf", "RUNTEST 1 TCK;\n");
    const std::string station = folder.write("station.ini",
                                             "[slot a]\ndevice = network\ntarget = rbb:127.0.0.1:9\n"
                                             "[slot b]\ndevice = network\ntarget = rbb:127.0.0.1:9\n");
    const struct {
        const char* name;
        std::vector<std::string> flags;
        const char* input;  // standard input
        std::string message;
    } cases[] = {
        {"serials from a device that never ends a line",
         {"--station", station, "--serials"},
         "/dev/zero",
         "longer than 256 bytes"},
        {"the station file a FIFO", {"--station", fifo}, "/dev/null", fifo + ": a FIFO, not a regular file"},
        {"the station file a device",
         {"--station", "/dev/zero"},
         "/dev/null",
         "/dev/zero: a character device, not a regular file"},
        {"the settings a FIFO",
         {"--settings", fifo, "--station", station},
         "/dev/null",
         fifo + ": a FIFO, not a regular file; the settings are the defaults"},
        {"the result log a FIFO",
         {"--station", station, "--result-log", fifo},
         "/dev/null",
         fifo + ": a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" < ") + c.input,
                                         std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli"};
        if (c.flags.front() != "--settings") args.insert(args.end(), {"--settings", "/dev/null"});
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back("board.svf");
        const auto r = testing::run_command("/bin/sh", args, folder.path().string());
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tapsmith
