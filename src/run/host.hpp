// Host: everything a run needs from its front end (the window, the command line, a test).
#pragma once

#include "run/operator_questions.hpp"
#include "run/progress_display.hpp"
#include "run/report_sink.hpp"
#include "run/run_options.hpp"

namespace tapsmith::run {

// Where the options come from: read at the moment of use, so that a change the operator makes
// during a run reaches it where the rules say (Device, Port, TCK and Target when the adapter
// connects, and at the start of each execute pass, which connects anew when they changed).
class OptionsSource {
public:
    virtual ~OptionsSource() = default;
    virtual const RunOptions& options() const = 0;
};

// The whole front end as the SVF player sees it. Implemented by the Qt main window, by
// tapsmith-cli and by the tests' recording host.
class Host : public ReportSink, public OperatorQuestions, public ProgressDisplay, public OptionsSource {};

}  // namespace tapsmith::run
