// --settings is found before the rest of the command line is read, by the parser's own walk over
// flags and values: a value of another flag that looks like "--settings=FILE" never chooses the
// settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/cli_options.hpp"
#include "support/json_value.hpp"
#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

struct WalkCase {
    const char* name;
    std::vector<std::string> args;
    std::string settings;  // what find_settings_flag must give
};

const WalkCase walk_cases[] = {
    {"flag_and_value", {"--settings", "a.ini", "f.svf"}, "a.ini"},
    {"one_word", {"--settings=a.ini", "f.svf"}, "a.ini"},
    {"the_last_counts_as_in_the_parser", {"--settings", "a.ini", "--settings=b.ini", "f.svf"}, "b.ini"},
    {"after_a_switch", {"--quiet", "--settings=a.ini", "f.svf"}, "a.ini"},
    {"after_a_flag_and_its_value", {"--serial", "S1", "--settings=a.ini", "f.svf"}, "a.ini"},
    {"value_of_serial", {"--serial", "--settings=evil.INI", "f.svf"}, ""},
    {"one_word_value_of_serial", {"--serial=--settings=evil.INI", "f.svf"}, ""},
    {"value_of_target", {"--target", "--settings=evil.INI", "f.svf"}, ""},
    {"value_of_slot", {"--slot", "--settings=evil.INI", "f.svf"}, ""},
    {"value_of_action", {"--action", "--settings=evil.INI", "--settings", "good.ini", "f.svf"}, "good.ini"},
    {"the_word_settings_as_a_value", {"--target", "--settings", "f.svf"}, ""},
    {"value_of_settings_itself", {"--settings", "--settings=evil.INI", "f.svf"}, "--settings=evil.INI"},
};

class SettingsFlagWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SettingsFlagWalk, finds_what_the_parser_reads) {
    const WalkCase& c = GetParam();
    EXPECT_EQ(find_settings_flag(c.args), c.settings);
    std::string error;
    const auto parsed = parse_command_line(c.args, {}, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->settings_file, c.settings);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFlagWalk, ::testing::ValuesIn(walk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFlagWalk, a_flag_without_its_value_names_no_settings_file) {
    EXPECT_EQ(find_settings_flag({"--settings"}), "");
    EXPECT_EQ(find_settings_flag({"--serial", "--settings"}), "");
}

// The board's serial that looks like a flag choosing a settings file that skips the execute
// pass: the failing board must still fail, and the record keep the serial as given.
TEST(SettingsFlagWalk, a_serial_that_looks_like_settings_does_not_skip_the_execute_pass) {
    testing::SimEnvironment sim;
    const std::string good = sim.folder().write("good.ini", "");
    sim.folder().write("evil.INI", "[SVF_Player]\nExecute=0\n");
    // the default chain captures its IDCODEs after reset, never 0
    const std::string file = sim.folder().write("board.svf", "STATE RESET;\nSDR 64 TDI (0) TDO (0);\n");
    const std::string record = sim.folder().file("r.json");
    for (const std::vector<std::string>& serial :
         {std::vector<std::string>{"--serial", "--settings=evil.INI"}, {"--serial=--settings=evil.INI"}}) {
        std::vector<std::string> args = {"--settings", good, "--result", record};
        args.insert(args.end(), serial.begin(), serial.end());
        args.push_back(file);
        const auto r =
            testing::run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", args, sim.folder().path().string());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const auto v = testing::parse_json(testing::file_text(record));
        ASSERT_TRUE(v);
        EXPECT_EQ((*v)["board_serial"].text, "--settings=evil.INI");
        EXPECT_EQ((*v)["outcome"].text, "errors");
    }
}

}  // namespace
}  // namespace tapsmith::cli
