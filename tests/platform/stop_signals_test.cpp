// StopSignals: the stop signals counted while the object lives, a write to a closed pipe a
// failed write, and the handlers before it back when it goes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/stop_signals.hpp"

namespace tapsmith::platform {
namespace {

extern "C" void previous_handler(int) {}

TEST(StopSignals, counts_each_stop_signal_names_the_first_and_puts_the_old_handler_back) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct sigaction before {};
        before.sa_handler = previous_handler;
        sigemptyset(&before.sa_mask);
        struct sigaction saved {};
        ASSERT_EQ(::sigaction(c.signal, &before, &saved), 0);
        {
            const StopSignals signals;
            EXPECT_EQ(signals.count(), 0);
            EXPECT_STREQ(signals.first_name(), "");
            ASSERT_EQ(::raise(c.signal), 0);  // delivered before raise returns
            ASSERT_EQ(::raise(SIGTERM), 0);
            EXPECT_EQ(signals.count(), 2);
            EXPECT_EQ(signals.first(), c.signal);
            EXPECT_STREQ(signals.first_name(), c.name);
        }
        struct sigaction after {};
        ASSERT_EQ(::sigaction(c.signal, &saved, &after), 0);
        EXPECT_EQ(after.sa_handler, previous_handler);
    }
}

TEST(StopSignals, a_write_to_a_closed_pipe_fails_with_epipe_and_stops_nothing) {
    const StopSignals signals;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(signals.count(), 0);
    ::close(ends[1]);
}

}  // namespace
}  // namespace tapsmith::platform
