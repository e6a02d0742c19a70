// tapsmith-cli --detect: the chain read through the chosen adapter, printed as a table.
#pragma once

#include "cli/cli_options.hpp"

namespace tapsmith::cli {

// Exit status: 0 a chain was read, 1 a chain fault, 3 the adapter could not be used.
int run_detect(const CliOptions& options);

}  // namespace tapsmith::cli
