// The exit status of tapsmith-cli: of a program file played, a JAM/STAPL file run, --detect, each
// slot of a station and the station as a whole.
#pragma once

namespace tapsmith::run {

enum ExitStatus : int {
    // No errors: the last pass counted none; JAM/STAPL, the player ran and its .err file is
    // empty; --detect, a chain was read.
    exit_clean = 0,
    // Errors counted, or the run was aborted, or the chain refused it (a preflight finding);
    // JAM/STAPL, aborted or lines in the .err file; --detect, a chain fault.
    exit_errors = 1,
    // A usage or file error: nothing, or not all, was played. JAM/STAPL: a missing file, a path
    // or action too long, or the player library or its entry point missing.
    exit_usage = 2,
    // The adapter could not be used, or the link was lost (a station's slot that ran out of time
    // or crashed counts so too).
    exit_adapter = 3,
};

}  // namespace tapsmith::run
