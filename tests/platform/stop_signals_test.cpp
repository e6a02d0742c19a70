// Stop signals: the requests routed to the handler, the others left as they were, and the
// signal settings a process starts from.
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>

#include "platform/stop_signals.hpp"

namespace tapsmith::platform {
namespace {

volatile std::sig_atomic_t caught = 0;
extern "C" void note_signal(int signal) { caught = signal; }

// Puts a signal's disposition back at the end of a test.
class KeptDisposition {
public:
    explicit KeptDisposition(int signal) : signal_(signal) { ::sigaction(signal, nullptr, &old_); }
    ~KeptDisposition() { ::sigaction(signal_, &old_, nullptr); }
    KeptDisposition(const KeptDisposition&) = delete;
    KeptDisposition& operator=(const KeptDisposition&) = delete;

private:
    int signal_;
    struct sigaction old_ {};
};

struct sigaction disposition_of(int signal) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now;
}

struct RouteCase {
    const char* name;
    StopRequests which;
    int signal;
    bool routed;
};

const RouteCase route_cases[] = {
    {"interrupt_takes_ctrl_c", StopRequests::Interrupt, SIGINT, true},
    {"interrupt_leaves_sigterm", StopRequests::Interrupt, SIGTERM, false},
    {"interrupt_leaves_sighup", StopRequests::Interrupt, SIGHUP, false},
    {"any_takes_ctrl_c", StopRequests::Any, SIGINT, true},
    {"any_takes_sigterm", StopRequests::Any, SIGTERM, true},
    {"any_takes_sighup", StopRequests::Any, SIGHUP, true},
};

class StopSignalRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(StopSignalRoute, reaches_the_handler_or_is_left_alone) {
    const RouteCase& c = GetParam();
    const KeptDisposition kept_int(SIGINT), kept_term(SIGTERM), kept_hup(SIGHUP);
    // a disposition the routing must not touch when the request is not its own
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(c.signal, &ignore, nullptr);
    catch_stop_requests(note_signal, c.which);
    const struct sigaction now = disposition_of(c.signal);
    if (!c.routed) {
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        return;
    }
    ASSERT_EQ(now.sa_handler, note_signal);
    EXPECT_EQ(now.sa_flags & SA_RESTART, 0) << "an interrupted wait must end early";
    caught = 0;
    std::raise(c.signal);
    EXPECT_EQ(caught, c.signal);
}

INSTANTIATE_TEST_SUITE_P(Requests, StopSignalRoute, ::testing::ValuesIn(route_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StopSignals, a_process_starts_with_broken_pipes_ignored_and_children_waitable) {
    const KeptDisposition kept_pipe(SIGPIPE), kept_child(SIGCHLD);
    // what a careless parent may leave: children reaped unseen, broken pipes fatal
    signal(SIGCHLD, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    set_start_signals();
    EXPECT_EQ(disposition_of(SIGPIPE).sa_handler, SIG_IGN);
    EXPECT_EQ(disposition_of(SIGCHLD).sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace tapsmith::platform
