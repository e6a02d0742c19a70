// PassFrame: what every player's pass does around its own commands, and the run procedure
// that chooses the passes. The players differ in what a command is; the frame is the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jtag/scan_mismatch.hpp"
#include "pass/host.hpp"
#include "run/run_control.hpp"

namespace tapsmith::run {

enum class PassMode { SyntaxCheck, Execute };

// The start of a report line that carries an adapter's message.
inline constexpr std::string_view adapter_line_prefix = "Adapter: ";

// What a pass counted; read by the run procedure and the front ends after the pass.
struct PassStatistics {
    std::uint32_t command_count = 0;
    std::uint32_t error_count = 0;
    bool file_found = false;  // the program file was there and the pass read it
    bool aborted = false;     // an Abort ended the pass ("*** USER ABORTED ***")
    // When asked for (PassRunner::take_program_digest): the SHA-256 of the program file, taken
    // as the pass opened it from the descriptor the pass then read, so that a file swapped or
    // removed under the run does not change it; none when the pass read no regular file.
    std::optional<std::string> program_sha256;
};

// The prefix of an error line: `label` ("Line", "Byte"), the number right-aligned to column 8
// (longer numbers push on), two blanks, the command, blanks up to column 20 (a longer command
// pushes the text right).
std::string error_line_prefix(std::string_view label, std::uint64_t number, std::string_view command);

// One pass's fixed frame. The player calls open() before its first command, count_command()
// for every command it reads and close() once the pass is over, whatever stopped it.
class PassFrame {
public:
    // All three must outlive the frame.
    PassFrame(Host& host, RunControl& control, PassStatistics& statistics)
        : host_(host), control_(control), statistics_(statistics) {}

    // False, after the message box "File Not Found", when `file_name` names no file: the pass
    // then writes nothing to the report.
    bool program_file_found(const std::string& file_name);
    // The pass's first report line, "SYNTAX CHECK" or "RUNNING"; the command count starts at 0.
    void open(PassMode mode);
    // One command read: counted; the window processes its messages at every sixteenth; the
    // syntax check shows "Verifying Commands: " and the count at every eighth, the execute pass
    // steps the progress bar once (not inside an ESC loop).
    void count_command();
    // The end of the pass: the progress bar at its maximum (execute pass), or where it stands
    // and "*** USER ABORTED ***" after an Abort; an empty line, then "Commands: ",
    // `position_label` (ten characters) and "Errors:   ", each with its number, then one line
    // adapter_line_prefix + text for each of `adapter_messages` (not errors of the file: the
    // adapter could not be used or was lost, so the target was not programmed whatever the
    // count says).
    void close(std::string_view position_label, std::uint64_t position,
               const std::vector<std::string>& adapter_messages);

private:
    Host& host_;
    RunControl& control_;
    PassStatistics& statistics_;
    PassMode mode_ = PassMode::SyntaxCheck;
};

// A player as the run procedure sees it: passes over the program file and their counts.
class PassRunner {
public:
    virtual ~PassRunner() = default;
    // One pass over options().file_name in `mode`.
    virtual void run_pass(PassMode mode) = 0;
    // The counts of the latest pass; they stand until the next pass starts.
    virtual const PassStatistics& statistics() const = 0;
    // The latest scans of the latest pass that failed for good, for a front end to show.
    virtual const jtag::MismatchLog& mismatches() const = 0;
    // From now on each pass takes the program file's digest into statistics().program_sha256.
    virtual void take_program_digest() {}
};

// The syntax-check pass with its status text "Verifying Syntax ...", and an empty line after
// its statistics.
void run_syntax_check(Host& host, PassRunner& player);

// The run procedure of the main window for a file the core plays: the report cleared, the
// Abort button shown, the syntax check and the execute pass as the options say (no execute pass
// after an Abort), the progress bar's maximum from the syntax check's count, and the closing
// status texts "Done      ", "ERRORS found, check REPORT page" or "No errors found.", or
// aborted_status after an Abort in either pass, whatever was counted before it.
void run_program_file(Host& host, RunControl& control, PassRunner& player);

inline constexpr std::string_view aborted_status = "ABORTED";

}  // namespace tapsmith::run
