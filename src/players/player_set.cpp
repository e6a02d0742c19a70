// PlayerSet: the adapter, the clock and the players, in the order they depend on each other.
#include "players/player_set.hpp"

namespace tapsmith::players {

PlayerSet::PlayerSet(run::Host& host, run::RunControl& control)
    : clock_(system_clock_), adapter_(host, host), svf_(host, control, adapter_, clock_),
      xsvf_(host, control, adapter_, clock_) {}

PlayerSet::PlayerSet(run::Host& host, run::RunControl& control, jtag_io::DriverLoader& loader, platform::Clock& clock)
    : clock_(clock), adapter_(host, host, loader), svf_(host, control, adapter_, clock_),
      xsvf_(host, control, adapter_, clock_) {}

run::PassRunner& PlayerSet::player_for(run::FileFormat format) {
    if (format == run::FileFormat::Xsvf) return xsvf_;
    return svf_;
}

}  // namespace tapsmith::players
