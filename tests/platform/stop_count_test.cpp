// count_stop_requests: every stop request counted, none ending the process, the first named.
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>

#include "platform/stop_signals.hpp"

namespace tapsmith::platform {
namespace {

TEST(StopCount, counts_each_stop_request_and_names_the_first) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        count_stop_requests();
        EXPECT_EQ(stop_request_count(), 0);
        EXPECT_EQ(first_stop_request(), 0);
        ASSERT_EQ(::raise(c.signal), 0);  // delivered before raise returns
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(c.signal), 0);
        EXPECT_EQ(stop_request_count(), 3);
        EXPECT_EQ(first_stop_request(), c.signal);
        EXPECT_STREQ(stop_request_name(first_stop_request()), c.name);
    }
    EXPECT_STREQ(stop_request_name(SIGPIPE), "");
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
}

}  // namespace
}  // namespace tapsmith::platform
