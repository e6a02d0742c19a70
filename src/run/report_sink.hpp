// ReportSink: where a run writes its report lines.
#pragma once

#include <string_view>

#include "run/scan_mismatch.hpp"

namespace tapsmith::run {

// Implemented by the window's report memo, by tapsmith-cli (standard output) and by the tests.
// Called on the one thread that runs the pass.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // One new line at the end of the report; an empty text is an empty line.
    virtual void report_line(std::string_view text) = 0;
    // Removes every line of the report (the start of an SVF run).
    virtual void clear_report() = 0;
    // A scan failed for good: called once per record, right after the report lines it gave
    // (mismatch.report_lines of them, the last one just written). The record is the player's
    // and is valid during the call only; the player keeps the latest ones (PassRunner::
    // mismatches). Optional: a sink with no use for it leaves this as it is.
    virtual void scan_mismatch(const ScanMismatch& mismatch) { static_cast<void>(mismatch); }
};

}  // namespace tapsmith::run
