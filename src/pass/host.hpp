// Host: the whole front end as a player sees it: the front end's interfaces and the sink of
// the records of failed scans.
#pragma once

#include "jtag/scan_mismatch.hpp"
#include "run/front_end.hpp"

namespace tapsmith::run {

// Implemented by the Qt main window, by tapsmith-cli and by the tests' recording host. The
// records of failed scans come to it as a jtag::MismatchSink, right after their report lines.
class Host : public FrontEnd, public jtag::MismatchSink {};

}  // namespace tapsmith::run
