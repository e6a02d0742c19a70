// tapsmith-cli --detect: the chain read through the chosen adapter, printed as a table.
#pragma once

#include <csignal>
#include <optional>

#include "chain/chain_detect.hpp"
#include "chain/chain_run.hpp"
#include "command_line/cli_options.hpp"

namespace tapsmith::jtag_io {
class Adapter;
}
namespace tapsmith::run {
class Host;
class RunControl;
}  // namespace tapsmith::run
namespace tapsmith::platform {
class Clock;
}

namespace tapsmith::cli {

// Exit status: 0 a chain was read, 1 a chain fault or Abort (`interrupted` set by the SIGINT
// handler, null: none) between the scans, 3 the adapter could not be used or its link was lost.
int run_detect(const CliOptions& options, const volatile std::sig_atomic_t* interrupted);

// What the chain's part of a run leaves for the run's record: the chain as read (when it was),
// and when the run must not go on, its exit status and why.
struct ChainRunFacts {
    std::optional<jtag::ChainReading> reading;
    int status = 0;
    std::string refusal;
    bool aborted = false;  // Ctrl-C ended the reading of the chain
};

// Before a program file is played: the padding around --tap's device and the preflight, the
// chain read at most once through `adapter`. Nothing, with facts.status set and the reason
// printed (a chain that differs on standard output, other reasons on standard error), when the
// run must not go on. Between the scans of the reading `host` processes its events, which turn
// Ctrl-C into an Abort of `control` that ends the reading.
std::optional<jtag::ChainOutcome> prepare_chain_run(const CliOptions& options, jtag_io::Adapter& adapter,
                                                    platform::Clock& clock, run::Host& host,
                                                    const run::RunControl& control, ChainRunFacts& facts);

}  // namespace tapsmith::cli
