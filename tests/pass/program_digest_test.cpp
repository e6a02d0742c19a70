// The program file's digest that a pass takes when asked: of the file that pass opened and read,
// for both players, and none when it is not asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "run/sha256.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/player.hpp"
#include "xsvf_player/player.hpp"

namespace tapsmith::run {
namespace {

struct DigestCase {
    const char* name;
    std::string first;   // the program file as the first pass reads it
    std::string second;  // the file put in its place before the second pass
    std::function<std::unique_ptr<PassRunner>(Host&, RunControl&, jtag_io::Adapter&, platform::Clock&)> player;
};

const DigestCase digest_cases[] = {
    {"svf", "STATE IDLE;\n", "STATE RESET;\nSTATE IDLE;\n",
     [](Host& h, RunControl& c, jtag_io::Adapter& a, platform::Clock& k) -> std::unique_ptr<PassRunner> {
         return std::make_unique<svf::Player>(h, c, a, k);
     }},
    // XCOMPLETE alone, then XSTATE RESET before it
    {"xsvf", std::string("\x00", 1), std::string("\x12\x00\x00", 3),
     [](Host& h, RunControl& c, jtag_io::Adapter& a, platform::Clock& k) -> std::unique_ptr<PassRunner> {
         return std::make_unique<xsvf::Player>(h, c, a, k);
     }},
};

class ProgramDigest : public ::testing::TestWithParam<DigestCase> {
protected:
    ProgramDigest() {
        host.opts.device = Device::None;  // the adapter does nothing
        host.opts.file_name = folder.write("program", GetParam().first);
    }

    testing::ScratchFolder folder;
    testing::RecordingHost host;
    RunControl control;
    testing::FakeClock clock;
    jtag_io::Adapter adapter{host, host};
    std::unique_ptr<PassRunner> player = GetParam().player(host, control, adapter, clock);
};

TEST_P(ProgramDigest, is_of_the_file_each_pass_read) {
    player->run_pass(PassMode::SyntaxCheck);
    ASSERT_TRUE(player->statistics().file_found);
    EXPECT_FALSE(player->statistics().program_sha256) << "not asked for";

    player->take_program_digest();
    player->run_pass(PassMode::SyntaxCheck);
    EXPECT_EQ(player->statistics().program_sha256, sha256_of_file(host.opts.file_name));
    EXPECT_TRUE(player->statistics().program_sha256);

    const std::string other = folder.write("other", GetParam().second);
    const auto other_digest = sha256_of_file(other);
    std::filesystem::rename(other, host.opts.file_name);
    player->run_pass(PassMode::Execute);
    EXPECT_EQ(player->statistics().program_sha256, other_digest);

    // a pass that finds no file has none
    std::filesystem::remove(host.opts.file_name);
    player->run_pass(PassMode::Execute);
    EXPECT_FALSE(player->statistics().file_found);
    EXPECT_FALSE(player->statistics().program_sha256);
}

INSTANTIATE_TEST_SUITE_P(Players, ProgramDigest, ::testing::ValuesIn(digest_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapsmith::run
