// The verdict of a run: which word, and the line under it.
#include "gui/verdict.hpp"

#include <utility>

#include "jam/jam_judgement.hpp"

namespace tapsmith::gui {

namespace {

std::string count_of(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

Verdict not_played(std::string why) { return {VerdictKind::NotPlayed, "NOT PLAYED", std::move(why)}; }

}  // namespace

Verdict svf_verdict(const SvfRunFacts& f) {
    if (f.refused) {
        if (f.adapter_failed)
            return {VerdictKind::NoAdapter, "NO ADAPTER", "the adapter could not be used: nothing was played"};
        return not_played("the chain check stopped the run, check REPORT page");
    }
    if (!f.syntax_check && !f.execute) return not_played("neither Syntax Check nor Execute is ticked (Options page)");
    // only the execute pass reaches the adapter
    if (f.execute && f.adapter_failed)
        return {VerdictKind::NoAdapter, "NO ADAPTER",
                "the adapter could not be used or its link was lost, check REPORT page"};
    if (f.aborted) {
        std::string detail = "stopped after " + count_of(f.commands, "command", "commands");
        if (f.failed_scans > 0) detail += ", " + count_of(f.failed_scans, "scan", "scans") + " had failed";
        else if (f.errors > 0) detail += ", " + count_of(f.errors, "error", "errors") + " before";
        return {VerdictKind::Aborted, "ABORTED", detail + ": the file was not played to its end"};
    }
    if (!f.file_found) return not_played("the program file was not found");
    if (!f.execute) {
        if (f.errors > 0)
            return {VerdictKind::CheckFailed, "SYNTAX ERRORS",
                    count_of(f.errors, "error", "errors") + " in the syntax check, nothing was programmed"};
        return {VerdictKind::Checked, "SYNTAX OK",
                "the syntax check found no errors; nothing was programmed (Execute is off)"};
    }
    if (f.no_device)
        return {VerdictKind::NoAdapter, "NO ADAPTER", "no Device is chosen (Options page): nothing was programmed"};
    if (f.errors > 0) {
        std::string detail = f.failed_scans > 0 ? count_of(f.failed_scans, "failed scan", "failed scans") + " (" +
                                                      count_of(f.errors, "error", "errors") + ")"
                                                : count_of(f.errors, "error", "errors");
        return {VerdictKind::Failed, "FAILED", detail + ", check REPORT page"};
    }
    return {VerdictKind::Passed, "PASSED", count_of(f.commands, "command", "commands") + " played, no errors"};
}

Verdict jam_verdict(const jam::JamRunResult& result) {
    jam::JamJudgement judged = jam::judge(result);
    switch (judged.ending) {
    case jam::JamEnding::Passed: return {VerdictKind::Passed, "PASSED", std::move(judged.reason)};
    case jam::JamEnding::Failed: return {VerdictKind::Failed, "FAILED", judged.reason + ", check REPORT page"};
    case jam::JamEnding::Aborted: return {VerdictKind::Aborted, "ABORTED", std::move(judged.reason)};
    case jam::JamEnding::NotPlayed: return not_played(judged.reason);
    case jam::JamEnding::AdapterFailed: return {VerdictKind::NoAdapter, "NO ADAPTER", std::move(judged.reason)};
    }
    return {};
}

}  // namespace tapsmith::gui
