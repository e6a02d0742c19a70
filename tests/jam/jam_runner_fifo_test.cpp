// The JAM/STAPL run with FIFOs and devices in the place of its files, made with POSIX calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "jam_fixture.hpp"
#include "platform/io_error.hpp"

namespace tapsmith::jam {
namespace {

using Lines = std::vector<std::string>;

const std::string one_action = "'Erase only\r\nACTION ERASE = DO_ERASE;\r\nPROCEDURE DO_ERASE;\r\nENDPROC;\r\n";

using JamRunFifo = testing::JamFixture;

// A FIFO or a device in the place of an output file holds nothing up: the player, whichever it
// is, is not called to open it.
TEST_F(JamRunFifo, an_output_file_that_is_a_fifo_or_a_device_is_refused_before_the_player_runs) {
    const auto file = write("board.jam", one_action);
    ASSERT_EQ(::mkfifo(path("board.err").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir_ / "board.out");
    EXPECT_EQ(run(file).outcome, JamOutcome::Refused);
    EXPECT_EQ(host.messages, Lines{"The JAM Player's .out file is a character device, not a regular file; the JAM "
                                   "Player was not called: " +
                                   path("board.out")});
    std::filesystem::remove(dir_ / "board.out");
    host.messages.clear();
    EXPECT_EQ(run(file).outcome, JamOutcome::Refused);
    EXPECT_EQ(host.messages, Lines{"The JAM Player's .err file is a FIFO, not a regular file; the JAM Player was not "
                                   "called: " +
                                   path("board.err")});
    EXPECT_FALSE(exists("board.out"));
}

// The program file itself: a FIFO is refused, never waited on.
TEST_F(JamRunFifo, a_program_file_that_is_a_fifo_is_refused_at_once) {
    ASSERT_EQ(::mkfifo(path("board.jam").c_str(), 0600), 0);
    try {
        run(path("board.jam"));
        ADD_FAILURE() << "no error";
    } catch (const tapsmith::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("a FIFO, not a regular file"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tapsmith::jam
