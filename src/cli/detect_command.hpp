// tapsmith-cli --detect: the chain read through the chosen adapter, printed as a table.
#pragma once

#include <optional>

#include "cli/cli_options.hpp"
#include "jtag/chain_detect.hpp"
#include "jtag/chain_target.hpp"

namespace tapsmith::players {
class PlayerSet;
}

namespace tapsmith::cli {

// Exit status: 0 a chain was read, 1 a chain fault, 3 the adapter could not be used.
int run_detect(const CliOptions& options);

// --tap K: the padding around device K of --chain, or of the chain detected through the adapter
// when no --chain was given. Nothing, with the exit status set and the reason on standard
// error, when the chain cannot be had, K is not in it, the file is XSVF, or the file sets its
// own header or trailer (nothing is played then).
// `reading` is the run's one reading of the chain: taken here when the chain is detected, and
// used from there by run_preflight, so that the chain is read once.
std::optional<jtag::ChainPadding> target_padding(const CliOptions& options, players::PlayerSet& players,
                                                std::optional<jtag::ChainReading>& reading, int& status);

// The preflight of a run: the chain read through the adapter of `players` (unless `reading` holds it already)
// and checked against --chain and the file's IDCODE check. True to go on; false with the exit
// status set (1 for a difference, which is printed, 3 when the adapter could not be used).
bool run_preflight(const CliOptions& options, players::PlayerSet& players, std::optional<jtag::ChainReading>& reading,
                   int& status);

}  // namespace tapsmith::cli
