// The verdict of a run as the Program page shows it at a glance: one word in a colour and a
// line that says why. Plain text, no widgets: the window decides from what the run left.
#pragma once

#include <cstdint>
#include <string>

#include "jam/jam_runner.hpp"

namespace tapsmith::gui {

enum class VerdictKind {
    None,         // no run yet, or one in progress
    Passed,       // every command was played and nothing was counted
    Failed,       // errors were counted (failed scans among them)
    Aborted,      // the operator pressed Abort: the file was not played to its end
    NoAdapter,    // the adapter could not be used or the link was lost
    Checked,      // the syntax check alone ran, without errors
    CheckFailed,  // the syntax check alone ran and counted errors
    NotPlayed,    // nothing was played: no file, no pass chosen, the chain refused it
};

struct Verdict {
    VerdictKind kind = VerdictKind::None;
    std::string title;   // "PASSED", "FAILED", "ABORTED", "NO ADAPTER", ...
    std::string detail;  // the counts or the reason, one line
};

// What an SVF or XSVF run left behind, read by the window once the run is over.
struct SvfRunFacts {
    bool syntax_check = false;  // the passes chosen for the run
    bool execute = false;
    bool refused = false;         // stopped before anything was played (chain, preflight)
    bool adapter_failed = false;  // the adapter's message was shown during the run
    bool no_device = false;       // no Device chosen
    // The latest pass: the execute pass, or the syntax check when it was the only one to run.
    bool file_found = false;
    bool aborted = false;
    std::uint32_t commands = 0;
    std::uint32_t errors = 0;
    std::uint64_t failed_scans = 0;  // scans that failed for good
};

Verdict svf_verdict(const SvfRunFacts& facts);

// A JAM/STAPL run: the player ran and its .err file stayed empty, or why not.
Verdict jam_verdict(const jam::JamRunResult& result);

}  // namespace tapsmith::gui
