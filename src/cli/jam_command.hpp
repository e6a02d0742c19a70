// The JAM/STAPL side of tapsmith-cli: --list-actions, the action a Jam 1.x file runs, the exit
// status of a run and what its record tells.
#pragma once

#include <optional>
#include <string>

#include "command_line/cli_options.hpp"
#include "jam/jam_runner.hpp"
#include "jam/program_outline.hpp"
#include "production/result_record.hpp"

namespace tapsmith::cli {

// --list-actions: the lines printed for `outline` of `file`.
std::string outline_text(const std::string& file, const jam::ProgramOutline& outline);

// --list-actions: prints the outline of options.run.file_name on standard output; 0, or 2 with
// the reason on standard error when the file cannot be read or parsed.
int list_actions(const CliOptions& options);

// The action handed to the runner. A Jam 1.x file has no actions: it runs from its top without a
// dialog (the action ""), and a named --action is refused (`refusal` says why, nothing).
std::optional<std::string> given_action(const CliOptions& options, std::string& refusal);

// The exit status of a run the runner ended with `result`.
int jam_exit_status(const jam::JamRunResult& result);

// The record's "jam" member for `result`.
JamFacts jam_facts(const CliOptions& options, const jam::JamRunResult& result);

// The request's options from the flags; `abort_requested` is the run's Abort flag.
jam::JamRequestOptions jam_request(const CliOptions& options, const bool* abort_requested);

}  // namespace tapsmith::cli
