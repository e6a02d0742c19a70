// ReportSink: where a run writes its report lines.
#pragma once

#include <string_view>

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
};

}  // namespace tapsmith::run
