// How a JAM/STAPL run ended, judged once for every front end: the window's verdict and
// tapsmith-cli's exit status and record both come from here.
#pragma once

#include <string>

#include "jam/jam_runner.hpp"

namespace tapsmith::jam {

enum class JamEnding {
    Passed,         // the program ended with exit code 0 and the .err file is empty
    Failed,         // another exit code, an error of the program, or lines in the .err file
    Aborted,        // Abort, or a dialog cancelled
    NotPlayed,      // nothing reached the chain: the file, the request or the player refused
    AdapterFailed,  // the adapter, its driver library or the chain could not be used
};

struct JamJudgement {
    JamEnding ending = JamEnding::Failed;
    std::string reason;  // one line: the exit code and its label, or what went wrong
};

// A player with the first entry point alone tells no exit code: its .err file decides.
JamJudgement judge(const JamRunResult& result);

}  // namespace tapsmith::jam
