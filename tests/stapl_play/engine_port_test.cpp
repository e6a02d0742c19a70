// The JAM/STAPL player through EnginePort and the scan engine onto the simulated chain (in
// process): the corpus's IDCODE program, small programs checked by the calls that reached the
// adapter, the states a STATE statement is reached as, and an Abort during a long WAIT.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "sim_in_process.hpp"
#include "stapl/player.hpp"
#include "stapl/stapl_fakes.hpp"
#include "stapl/stapl_files.hpp"
#include "stapl_play/engine_port.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

using Lines = std::vector<std::string>;
using stapl::testing::ending;
using stapl::testing::stapl_main;

// One device with a 10-bit instruction register; its IDCODE instruction is 0x001.
const std::string chain = "device = plain ir=10 idcode=0x0F8031CF\n";

// The front end's side of a long wait: the first time it is let to process its events, the
// operator presses Abort.
class AbortingPoll : public jtag::EventPoll {
public:
    bool abort_on_first_poll = false;
    bool pressed = false;
    int polls = 0;

    void poll_events() override {
        ++polls;
        if (abort_on_first_poll) pressed = true;
    }
    bool abort_requested() const override { return pressed; }
};

// The program's output, Abort answered as the engine's poll saw it.
class ProgramHost : public stapl::testing::RecordingHost {
public:
    explicit ProgramHost(const AbortingPoll& poll) : poll_(poll) {}
    bool abort_requested() override { return poll_.abort_requested(); }

private:
    const AbortingPoll& poll_;
};

// The simulated chain of `config` behind an adapter, the scan engine and the port.
class Rig {
public:
    explicit Rig(const std::string& config) : sim(config) { host.opts.device = run::Device::Corvex; }

    // Plays `text` (its action RUN for a STAPL file); the printed lines and how it ended.
    Lines play(const std::string& text, const std::string& action = "") {
        stapl::Player player;
        stapl::Diagnostic error;
        if (!player.load(text, error)) return {"load " + std::to_string(error.line) + ": " + error.text};
        stapl::RunOptions options;
        options.action = action;
        ProgramHost out(poll);
        const stapl::RunResult result = player.run(options, port, out);
        Lines lines = out.out;
        lines.push_back(ending(result));
        return lines;
    }
    // The trace lines after the first `skip`, without the connection's own and the link checks.
    Lines calls_after(std::size_t skip) const {
        const Lines all = sim.trace_lines();
        Lines out;
        for (std::size_t n = skip; n < all.size(); ++n) {
            const std::string& call = all[n];
            if (call.rfind("jtag_io_error", 0) != 0 && call.rfind("init_", 0) != 0 &&
                call.rfind("jtag_driver_", 0) != 0 && call.rfind("state_jump", 0) != 0)
                out.push_back(call);
        }
        return out;
    }

    SimEnvironment sim;
    RecordingHost host;
    FakeClock clock;
    AbortingPoll poll;
    jtag_io::FunctionTableLoader loader = sim::in_process_loader();
    std::unique_ptr<jtag_io::Adapter> adapter = std::make_unique<jtag_io::Adapter>(host, host, loader);
    jtag::ScanEngine engine{*adapter, clock, &poll};
    stapl_play::EnginePort port{engine};
};

class StaplOnEngine : public ::testing::Test {
protected:
    Rig rig{chain};
};

// The corpus's Jam 1.x IDCODE program: its instruction 0x059 is not the simulated device's
// IDCODE instruction, so the device stands in BYPASS and the 32 captured bits are its one 0 and
// then the ones shifted in.
TEST_F(StaplOnEngine, the_corpus_idcode_program_prints_what_the_chain_gave_back) {
    Lines expected = {"IDCODE:", "0"};
    expected.insert(expected.end(), 31, "1");
    expected.emplace_back("exit 0");
    EXPECT_EQ(rig.play(read_corpus_file("jam/NVIDIA__jam-player__example1.jam")), expected);
    EXPECT_EQ(rig.calls_after(0),
              (Lines{"state_move state=0", "state_move state=5", "scan_out kind=2 count=10 send=059 state=3",
                     "state_move state=1", "state_move state=1", "jtag_tck_ceiling_hz result=0", "jtag_flush",
                     "state_move state=1", "state_move state=1", "scan_only count=3 send=none capture=none",
                     "state_move state=1", "state_move state=4",
                     "scan_io kind=2 count=32 send=FFFFFFFF capture=FFFFFFFE "
                     "state=1"}));
}

struct ProgramCase {
    const char* name;
    std::string body;  // of the action RUN
    Lines calls;
    Lines out;
};

TEST_F(StaplOnEngine, scans_waits_and_moves_reach_the_adapter_as_the_program_asks) {
    const std::vector<ProgramCase> table = {
        {"the IDCODE under the device's instruction, exported as the device holds it",
         "BOOLEAN id[32];\nIRSCAN 10, $001;\nDRSCAN 32, $FFFFFFFF, CAPTURE id[];\nEXPORT \"IDCODE\", id[];",
         {"state_move state=5", "scan_out kind=2 count=10 send=001 state=1", "state_move state=4",
          "scan_io kind=2 count=32 send=FFFFFFFF capture=0F8031CF state=1"},
         {"IDCODE = 0F8031CF", "exit 0"}},
        {"padding goes before the instruction and after the data",
         "BOOLEAN id[32];\nPREIR 2;\nPOSTDR 3, #101;\nIRSCAN 10, $001;\nDRSCAN 32, $FFFFFFFF, CAPTURE id[];\n"
         "EXPORT \"IDCODE\", id[];",
         {"state_move state=5", "scan_only count=2 send=3 capture=none", "scan_out kind=2 count=10 send=001 state=1",
          "state_move state=4", "scan_only count=32 send=FFFFFFFF capture=0F8031CF",
          "scan_out kind=2 count=3 send=5 state=1"},
         {"IDCODE = 0F8031CF", "exit 0"}},
        {"scans end in the stop states",
         "IRSTOP IRPAUSE;\nDRSTOP DRPAUSE;\nIRSCAN 10, $3FF;\nDRSCAN 8, $A5;\nSTATE IDLE;",
         {"state_move state=5", "scan_out kind=2 count=10 send=3FF state=3", "state_move state=4",
          "scan_out kind=2 count=8 send=A5 state=2", "state_move state=1"},
         {"exit 0"}},
        {"a wait clocks in its state, waits out its time and goes on to its end state",
         "WAIT IDLE, 5 CYCLES, 20 USEC, IRPAUSE;\nWAIT DRPAUSE, 3 CYCLES;\nWAIT 2 USEC;",
         {"state_move state=1", "jtag_tck_ceiling_hz result=0", "scan_only count=5 send=none capture=none",
          "jtag_flush", "state_move state=3", "state_move state=2", "scan_only count=3 send=none capture=none",
          "state_move state=2", "state_move state=1", "jtag_tck_ceiling_hz result=0", "jtag_flush",
          "state_move state=1"},
         {"exit 0"}},
        {"FREQUENCY reaches the driver library; lifting the limit leaves the TCK as it is",
         "FREQUENCY 250000;\nFREQUENCY;\nSTATE RESET;",
         {"jtag_set_frequency hz=250000", "state_move state=0"},
         {"exit 0"}},
    };
    for (const ProgramCase& c : table) {
        SCOPED_TRACE(c.name);
        const std::size_t before = rig.sim.trace_lines().size();
        EXPECT_EQ(rig.play(stapl_main(c.body), "RUN"), c.out);
        EXPECT_EQ(rig.calls_after(before), c.calls);
    }
}

// Every state a STATE statement names, in the order of the names: the stable and shift states
// as they are, the others as the state the TAP rests in after them without shifting a bit.
TEST_F(StaplOnEngine, every_state_is_reached_as_a_state_the_adapter_stands_in) {
    std::string body;
    for (std::string_view name : jtag_vocabulary::tap_state_names) body += "STATE " + std::string(name) + ";\n";
    ASSERT_EQ(rig.play(stapl_main(body), "RUN"), Lines{"exit 0"});
    // RESET IDLE DRSELECT DRCAPTURE DRSHIFT DREXIT1 DRPAUSE DREXIT2 DRUPDATE IRSELECT IRCAPTURE
    // IRSHIFT IREXIT1 IRPAUSE IREXIT2 IRUPDATE
    const std::vector<int> codes = {0, 1, 1, 2, 4, 2, 2, 2, 1, 1, 3, 5, 3, 3, 3, 1};
    Lines expected;
    for (int code : codes) expected.push_back("state_move state=" + std::to_string(code));
    EXPECT_EQ(rig.calls_after(0), expected);
}

// An Abort pressed while the program waits a minute ends the wait at the engine's first poll
// and the run before its next statement.
TEST_F(StaplOnEngine, abort_during_a_long_wait_ends_it_at_the_engines_poll) {
    rig.poll.abort_on_first_poll = true;
    EXPECT_EQ(rig.play(stapl_main("WAIT 60000000 USEC;\nPRINT \"after\";"), "RUN"), Lines{"aborted"});
    EXPECT_GE(rig.poll.polls, 1);
    // the fake clock moves only as far as the engine slept: far short of the minute
    EXPECT_LT(rig.clock.now, 1'000'000);
}

TEST_F(StaplOnEngine, without_abort_a_wait_takes_its_whole_time) {
    EXPECT_EQ(rig.play(stapl_main("WAIT 3000000 USEC;\nPRINT \"after\";"), "RUN"), (Lines{"after", "exit 0"}));
    EXPECT_GE(rig.clock.now, 3'000'000);
    EXPECT_GE(rig.poll.polls, 1);
}

// A link lost on the way ends the run with the port's error on the statement's line, never as
// a success.
TEST(StaplOnEngineLink, a_lost_link_fails_the_run_on_its_statement) {
    Rig rig(chain + "fail_link_after = 6\n");
    const Lines out = rig.play(stapl_main("STATE RESET;\nSTATE IDLE;\nSTATE DRPAUSE;\nSTATE IDLE;\nSTATE RESET;\n"
                                          "STATE IDLE;\nSTATE IRPAUSE;\nPRINT \"after\";"),
                               "RUN");
    EXPECT_EQ(out, Lines{"error 5: the adapter: the link was lost"});
}

}  // namespace
}  // namespace tapsmith::testing
