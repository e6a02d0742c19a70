// An aborted run: its status is ABORTED whatever the pass counted, the pass's statistics say
// so, and the progress bar stays where the pass stopped; a run played to its end is "Done".
#include <gtest/gtest.h>

#include <algorithm>

#include "player_fixture.hpp"

namespace tapsmith::svf {
namespace {

using testing::PlayerFixture;

class AbortedRun : public PlayerFixture {};

TEST_F(AbortedRun, reads_aborted_never_done_and_leaves_the_bar_where_it_stopped) {
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "ENDDR IDLE;\n";
    struct Case {
        const char* name;
        std::string text;
        bool syntax_check;
        bool execute;
        int abort_at_poll;  // 0: never; a poll comes at every sixteenth statement of a pass
        const char* status;
        bool aborted;
        bool bar_full;
    };
    const Case cases[] = {
        {"played to its end", forty, true, true, 0, "status: Done      ", false, true},
        {"errors, played to its end", "FOO;\n" + forty, true, true, 0, "status: ERRORS found, check REPORT page", false,
         true},
        {"aborted in the execute pass", forty, false, true, 1, "status: ABORTED", true, false},
        // the syntax check polls twice, the execute pass first at its sixteenth statement
        {"aborted in the execute pass after errors", "FOO;\n" + forty, true, true, 3, "status: ABORTED", true, false},
        {"aborted in the syntax check", forty, true, true, 1, "status: ABORTED", true, false},
        {"aborted in the syntax check alone", "FOO;\n" + forty, true, false, 2, "status: ABORTED", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_program(c.text);
        host.opts.syntax_check = c.syntax_check;
        host.opts.execute = c.execute;
        host.events.clear();
        host.polls = 0;
        host.progress_max = 0;
        host.on_poll = [this, &c] {
            if (host.polls == c.abort_at_poll) control.request_abort();
        };
        player->do_svf_file();
        std::vector<std::string> statuses;
        for (const std::string& e : host.events)
            if (e.rfind("status: ", 0) == 0) statuses.push_back(e);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), c.status);
        if (c.aborted) {
            for (const std::string& s : statuses) EXPECT_NE(s, "status: Done      ");
        }
        EXPECT_EQ(player->statistics().aborted, c.aborted);
        EXPECT_TRUE(player->statistics().file_found);
        const bool ran_execute = std::find(host.report.begin(), host.report.end(), "RUNNING") != host.report.end();
        if (ran_execute) {
            EXPECT_EQ(host.progress_position == host.progress_max, c.bar_full);
            if (c.aborted) {
                EXPECT_EQ(host.progress_position, 16u);  // the statement it stopped after
            }
        }
        EXPECT_EQ(std::count(host.report.begin(), host.report.end(), "*** USER ABORTED ***"), c.aborted ? 1 : 0);
    }
}

TEST_F(AbortedRun, a_pass_without_its_file_is_not_found_and_not_aborted) {
    write_program("ENDDR IDLE;\n");
    host.opts.execute = false;
    player->do_svf_file();
    EXPECT_TRUE(player->statistics().file_found);
    host.opts.file_name += ".gone";
    player->do_svf_file();
    EXPECT_FALSE(player->statistics().file_found);
    EXPECT_FALSE(player->statistics().aborted);
    EXPECT_EQ(host.messages.back(), "File Not Found");
}

}  // namespace
}  // namespace tapsmith::svf
