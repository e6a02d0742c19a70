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
    // A line that a JAM/STAPL player writes while it runs, shown as it comes; the report gets it
    // again afterwards where its file is copied. True when it went into the report (the window,
    // the default), so that the runner writes the report anew; false when it went elsewhere.
    virtual bool live_line(std::string_view text) {
        report_line(text);
        return true;
    }
};

}  // namespace tapsmith::run
