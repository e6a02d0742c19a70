// HostPoll: the engine's way to the front end for work that is no pass (a reading of the
// chain): the host processes its events, and the run's control says whether Abort came.
#pragma once

#include "jtag/scan_engine.hpp"
#include "pass/host.hpp"
#include "run/run_control.hpp"

namespace tapsmith::run {

class HostPoll final : public jtag::EventPoll {
public:
    // Both must outlive the poll.
    HostPoll(Host& host, const RunControl& control) : host_(host), control_(control) {}
    void poll_events() override { host_.poll_events(); }
    bool abort_requested() const override { return control_.abort_requested; }

private:
    Host& host_;
    const RunControl& control_;
};

}  // namespace tapsmith::run
