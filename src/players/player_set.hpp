// PlayerSet: the adapter, the clock and a player for each file format, built together in one
// place for every front end (the window, tapsmith-cli, the fuzz targets).
#pragma once

#include "jtag_io/adapter.hpp"
#include "pass/host.hpp"
#include "pass/pass_frame.hpp"
#include "platform/clock.hpp"
#include "run/run_control.hpp"
#include "run/run_options.hpp"
#include "svf_player/player.hpp"
#include "xsvf_player/player.hpp"

namespace tapsmith::jtag_io {
class DriverLoader;
}

namespace tapsmith::players {

// The two players share the one adapter (one connection to one driver library) and the one
// clock. Lives as long as its front end; `host` and `control` must outlive it.
class PlayerSet {
public:
    // The driver libraries found beside the executables, the platform's clock.
    PlayerSet(run::Host& host, run::RunControl& control);
    // The driver libraries through `loader`, and `clock`: both must outlive the set.
    PlayerSet(run::Host& host, run::RunControl& control, jtag_io::DriverLoader& loader, platform::Clock& clock);
    PlayerSet(const PlayerSet&) = delete;
    PlayerSet& operator=(const PlayerSet&) = delete;

    jtag_io::Adapter& adapter() { return adapter_; }
    platform::Clock& clock() { return clock_; }
    svf::Player& svf() { return svf_; }
    xsvf::Player& xsvf() { return xsvf_; }
    // The player of a file format: the XSVF player for XSVF, the SVF player otherwise.
    run::PassRunner& player_for(run::FileFormat format);

private:
    platform::SystemClock system_clock_;
    platform::Clock& clock_;
    jtag_io::Adapter adapter_;
    svf::Player svf_;
    xsvf::Player xsvf_;
};

}  // namespace tapsmith::players
