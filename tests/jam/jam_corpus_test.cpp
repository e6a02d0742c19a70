// The JAM/STAPL files of the corpus: their action lists, and the player run on the first action.
#include <gtest/gtest.h>

#include <map>

#include "jam_fixture.hpp"

namespace tapsmith::jam {
namespace {

using Lines = std::vector<std::string>;

class JamCorpus : public testing::JamFixture {};

TEST_F(JamCorpus, every_file_lists_the_actions_its_reader_expects_and_the_first_one_runs) {
    // Lines that begin with ACTIONTYPE in the procedures of the SmartFusion2 file are action
    // lines too: their first four letters are ACTI. They each add the name TYPE.
    const std::map<std::string, Lines> expected = {
        {"CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp",
         {"ERASE", "PROGRAM", "VERIFY", "VERIFY_DIGEST", "ENC_DATA_AUTHENTICATION", "READ_IDCODE", "DEVICE_INFO",
          "TYPE", "TYPE", "TYPE", "TYPE", "TYPE"}},
        {"NVIDIA__jam-player__3256a.jam", {}},
        {"NVIDIA__jam-player__7128s.jam", {}},
        {"NVIDIA__jam-player__example1.jam", {}},
        {"margro__jam-stapl__idcode.jam", {"read_idcode"}},
        {"softerhardware__Hermes-Lite2__hl2b5up_15cejic.jam",
         {"PROGRAM", "BLANKCHECK", "VERIFY", "CONFIGURE", "ERASE", "READ_USERCODE", "CHECK_IDCODE"}},
        {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", {"CONFIGURE", "READ_USERCODE", "CHECK_IDCODE"}},
    };
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TAPSMITH_CORPUS_DIR "/jam")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto names = expected.find(name);
        ASSERT_NE(names, expected.end()) << "a corpus file without expected actions";
        ++seen;
        // A copy, so that the player's .out and .err files stay out of the source tree.
        const auto file = path(name);
        std::filesystem::copy_file(entry.path(), file, std::filesystem::copy_options::overwrite_existing);
        dialogs.calls.clear();
        dialogs.choice = 0;
        dialogs.typed.reset();
        const auto result = run(file);

        const Lines& actions = names->second;
        const Lines listed(host.report.begin(), std::find(host.report.begin(), host.report.end(), testing::separator));
        ASSERT_EQ(listed.size(), actions.size());
        if (actions.empty()) {
            EXPECT_EQ(dialogs.calls, Lines{"request"});
            EXPECT_EQ(result.outcome, JamOutcome::Aborted);
            continue;
        }
        if (actions.size() == 1) {
            EXPECT_TRUE(dialogs.calls.empty());
            EXPECT_EQ(host.report[listed.size() + 1], "Running ... " + actions[0]);
        } else {
            std::string call = "choose: ";
            for (std::size_t i = 0; i < actions.size(); ++i) call += (i == 0 ? "" : "|") + actions[i];
            EXPECT_EQ(dialogs.calls, Lines{call});
        }
        EXPECT_EQ(result.outcome, JamOutcome::Ran);
        EXPECT_EQ(result.err_line_count, 0u) << "the player did not find " << actions[0];
        EXPECT_EQ(host.report.back(), "Exit code 0: Success");
    }
    EXPECT_EQ(seen, expected.size());
}

TEST_F(JamCorpus, a_name_that_is_no_action_of_the_file_is_reported_by_the_player) {
    const auto file = path("sf2.stp");
    std::filesystem::copy_file(
        TAPSMITH_CORPUS_DIR "/jam/CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp", file);
    dialogs.choice = 7;  // the first TYPE
    const auto result = run(file);
    EXPECT_EQ(result.outcome, JamOutcome::Ran);
    EXPECT_EQ(result.err_line_count, 1u);
    const auto running = std::find(host.report.begin(), host.report.end(), "Running ... TYPE");
    ASSERT_NE(running, host.report.end());
    EXPECT_EQ(*(running + 2), "Action \"TYPE\" is not defined in " + file +
                                  "; its actions are: ERASE, PROGRAM, VERIFY, VERIFY_DIGEST, "
                                  "ENC_DATA_AUTHENTICATION, READ_IDCODE, DEVICE_INFO");
}

}  // namespace
}  // namespace tapsmith::jam
