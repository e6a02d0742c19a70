// An Abort that a port's long wait saw: the run ends after the WAIT, before the statements that
// rely on the time having passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stapl/stapl_fakes.hpp"

namespace tapsmith::stapl::testing {
namespace {

TEST(StaplWaitAbort, an_abort_during_a_wait_ends_the_run_before_the_next_statement) {
    RecordingHost host;
    RunOptions options;
    options.action = "RUN";
    host.abort_after = 1;  // the poll before the WAIT says go on, the one after it says stop
    const Played p = play(stapl_main("WAIT 60000000 USEC;\nPRINT \"after\";\nEXIT 0;"), options, nullptr, &host);
    EXPECT_EQ(p.out, std::vector<std::string>{"aborted"});
    EXPECT_EQ(p.port, std::vector<std::string>{"WAIT IDLE 0 cycles 60000000 us -> IDLE"});
}

}  // namespace
}  // namespace tapsmith::stapl::testing
