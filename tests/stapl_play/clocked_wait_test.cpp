// A STAPL program's WAIT through EnginePort and the scan engine onto a driver library that
// tells its TCK ceiling, and onto one without the entry point: the first gets a short time as
// pulses in the wait's state, held with the work around them; the second, and a long time on
// the first, wait on the clock once the work before them is done, as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/ceiling_driver.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "stapl/player.hpp"
#include "stapl/stapl_fakes.hpp"
#include "stapl_play/engine_port.hpp"

namespace tapsmith::testing {
namespace {

using Lines = std::vector<std::string>;
using stapl::testing::ending;
using stapl::testing::stapl_main;

class Rig {
public:
    explicit Rig(run::Device device) { host.opts.device = device; }

    // Plays `body` as the action RUN with the library's ceiling at `ceiling_hz`: the library's
    // calls, then the clock's, then how the run ended.
    Lines play(const std::string& body, std::uint32_t ceiling_hz) {
        stapl::Player player;
        stapl::Diagnostic error;
        if (!player.load(stapl_main(body), error)) return {"load " + std::to_string(error.line) + ": " + error.text};
        CeilingDriver::clear(ceiling_hz);
        clock.calls.clear();
        stapl::RunOptions options;
        options.action = "RUN";
        stapl::testing::RecordingHost out;
        const stapl::RunResult result = player.run(options, port, out);
        Lines lines = CeilingDriver::calls;
        for (const std::string& call : clock.calls) lines.push_back("clock: " + call);
        lines.push_back(ending(result));
        return lines;
    }

    RecordingHost host;
    jtag_io::FunctionTableLoader loader = CeilingDriver::loader();
    jtag_io::Adapter adapter{host, host, loader};
    FakeClock clock;
    jtag::ScanEngine engine{adapter, clock};
    stapl_play::EnginePort port{engine};
};

struct WaitCase {
    const char* name;
    const char* body;
    std::uint32_t ceiling_hz;
    Lines calls;
};

TEST(ClockedWaits, a_wait_streams_as_pulses_where_the_library_tells_its_ceiling) {
    const WaitCase cases[] = {
        {"cycles and a time: the time's pulses at 6 MHz, in the wait state, then the end state",
         "WAIT IDLE, 512 CYCLES, 512 USEC, IRPAUSE;",
         6000000,
         {"state_move 1", "ceiling", "scan_only 3072", "state_move 3", "exit 0"}},
        {"more cycles than the time takes",
         "WAIT IDLE, 4096 CYCLES, 5 USEC, IDLE;",
         6000000,
         {"state_move 1", "ceiling", "scan_only 4096", "state_move 1", "exit 0"}},
        {"a time alone, in Pause-DR, a part of a pulse counting as a whole one",
         "WAIT DRPAUSE, 5 USEC, DRPAUSE;",
         6006000,
         {"state_move 2", "ceiling", "scan_only 31", "state_move 2", "exit 0"}},
        {"10 ms at 1 MHz",
         "WAIT 10000 USEC;",
         1000000,
         {"state_move 1", "ceiling", "scan_only 10000", "state_move 1", "exit 0"}},
        {"a ceiling of 0: on the clock once the work is done",
         "WAIT IDLE, 512 CYCLES, 10000 USEC, IRPAUSE;",
         0,
         {"state_move 1", "ceiling", "scan_only 512", "jtag_flush", "state_move 3", "clock: begin", "clock: sleep 8",
          "clock: end", "exit 0"}},
        {"a time longer than a clocked one: on the clock",
         "WAIT IDLE, 16 CYCLES, 350000 USEC, IDLE;",
         6000000,
         {"state_move 1", "ceiling", "scan_only 16", "jtag_flush", "state_move 1", "clock: begin", "clock: sleep 348",
          "clock: end", "exit 0"}},
    };
    Rig rig(run::Device::Corvex);
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.play(c.body, c.ceiling_hz), c.calls);
    }
}

TEST(ClockedWaits, a_library_without_the_entry_point_waits_on_the_clock) {
    Rig rig(run::Device::Corvex2);
    EXPECT_EQ(rig.play("WAIT IDLE, 512 CYCLES, 10000 USEC, IRPAUSE;", 6000000),
              (Lines{"state_move 1", "scan_only 512", "jtag_flush", "state_move 3", "clock: begin", "clock: sleep 8",
                     "clock: end", "exit 0"}));
}

}  // namespace
}  // namespace tapsmith::testing
