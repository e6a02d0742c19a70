// PlayerRig: what a player fuzz target keeps across inputs: its host, the stand-in driver
// library, a fake clock, the players with their adapter, and the input as a file.
#pragma once

#include "fake_clock.hpp"
#include "jtag_io/driver_loader.hpp"
#include "memory_file.hpp"
#include "players/player_set.hpp"
#include "stand_in_driver.hpp"

namespace tapsmith::fuzzing {

// The host, adapter and players live across inputs as they live across runs in the window;
// each input starts with no adapter connected and the stand-in reset (start_input).
template <typename Host>
struct PlayerRig {
    Host host;
    jtag_io::FunctionTableLoader loader = stand_in_loader();
    testing::FakeClock clock;
    players::PlayerSet players{host, host.control, loader, clock};
    MemoryFile program;

    // The adapter as at start-up, the stand-in's state new, the clock's calls forgotten.
    void start_input() {
        jtag_io::Adapter& adapter = players.adapter();
        if (adapter.connection_state() != jtag_io::connection_not_connected) adapter.adapter_connection_lost();
        stand_in = StandIn{};
        clock.calls.clear();
        clock.step_per_read = 97;
    }
};

}  // namespace tapsmith::fuzzing
