// FrontEnd: everything a run needs from its front end (the window, the command line, a test)
// but the records of failed scans, which only a player makes (pass/host.hpp).
#pragma once

#include "run/operator_questions.hpp"
#include "run/options_source.hpp"
#include "run/progress_display.hpp"
#include "run/report_sink.hpp"

namespace tapsmith::run {

// Implemented, through run::Host, by the Qt main window, by tapsmith-cli and by the tests'
// recording host. The JAM/STAPL runner needs no more than this.
class FrontEnd : public ReportSink, public OperatorQuestions, public ProgressDisplay, public OptionsSource {};

}  // namespace tapsmith::run
