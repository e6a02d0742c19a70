// The one reading of a JAM/STAPL run's result.
#include "jam/jam_judgement.hpp"

namespace tapsmith::jam {

namespace {

std::string lines_in_err(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines") + " in the player's .err file";
}

std::string exit_code_text(const JamRunResult& r) {
    std::string text = "Exit code " + std::to_string(r.exit_code);
    if (!r.exit_label.empty()) text += ": " + r.exit_label;
    return text;
}

// "line N: message", or the message alone, or `otherwise` when the player gave none.
std::string error_text(const JamRunResult& r, const char* otherwise) {
    std::string text = r.error_message.empty() ? otherwise : r.error_message;
    if (r.error_line != 0) text = "line " + std::to_string(r.error_line) + ": " + text;
    return text;
}

JamJudgement judge_request(const JamRunResult& r) {
    switch (r.player_outcome) {
    case TAPSMITH_JAM_OUTCOME_EXITED:
        if (r.exit_code != 0) return {JamEnding::Failed, exit_code_text(r)};
        if (r.err_line_count > 0)
            return {JamEnding::Failed, exit_code_text(r) + ", but " + lines_in_err(r.err_line_count)};
        return {JamEnding::Passed, exit_code_text(r)};
    case TAPSMITH_JAM_OUTCOME_ABORTED: return {JamEnding::Aborted, error_text(r, "stopped by Abort")};
    case TAPSMITH_JAM_OUTCOME_FILE_ERROR:
        return {JamEnding::NotPlayed, "the file was refused: " + error_text(r, "see the .err file")};
    case TAPSMITH_JAM_OUTCOME_BAD_REQUEST:
        return {JamEnding::NotPlayed, "the request was refused: " + error_text(r, "see the .err file")};
    case TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR:
        return {JamEnding::AdapterFailed, error_text(r, "the adapter could not be used")};
    case TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR: return {JamEnding::Failed, error_text(r, "an error of the program")};
    default: return {JamEnding::Failed, "the player ended in a way this program does not know"};
    }
}

}  // namespace

JamJudgement judge(const JamRunResult& r) {
    switch (r.outcome) {
    case JamOutcome::Ran: break;
    case JamOutcome::Aborted: return {JamEnding::Aborted, "no action was chosen: the player did not run"};
    case JamOutcome::FileMissing: return {JamEnding::NotPlayed, "the JAM/STAPL file was not found"};
    case JamOutcome::Refused: return {JamEnding::NotPlayed, "a name is too long for the JAM/STAPL player"};
    case JamOutcome::PlayerNotLoaded:
    case JamOutcome::EntryPointMissing: return {JamEnding::NotPlayed, "the JAM/STAPL player library could not be used"};
    case JamOutcome::OutputUnreadable:
        // the player ran, and may have changed the board: never "not played"
        return {JamEnding::Failed, "the player ran, but its output files could not be read"};
    }
    if (r.request_entry) return judge_request(r);
    if (r.err_line_count > 0) return {JamEnding::Failed, lines_in_err(r.err_line_count)};
    return {JamEnding::Passed, "the JAM/STAPL player ran and reported no errors"};
}

}  // namespace tapsmith::jam
