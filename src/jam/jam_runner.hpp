// JAM/STAPL runner: lists a file's ACTION lines, has the operator choose the action, calls the
// player library and copies its two output files into the report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jam/jam_dialogs.hpp"
#include "jam/jam_player_abi.h"
#include "jam/program_outline.hpp"
#include "platform/files.hpp"
#include "run/front_end.hpp"

namespace tapsmith::jam {

// Texts the runner shows, exactly as the window shows them.
inline constexpr std::string_view no_such_file_text = "No Such File Found: ";
inline constexpr std::string_view loading_failed_text = "ERROR LOADING JAM PLAYER";
inline constexpr std::string_view entry_missing_text = "JAM Player not found";
inline constexpr std::string_view separator_line = "------------------------------";
inline constexpr std::string_view aborting_line = "ABORTING!";
inline constexpr std::string_view running_prefix = "Running ... ";

// Longest text a player buffer holds; the buffer has one more byte for the terminating zero.
inline constexpr std::size_t max_buffer_text = TAPSMITH_JAM_PLAYER_BUFFER_SIZE - 1;

// The line with leading and trailing blanks and control characters (the bytes up to and
// including the blank, and DEL) removed.
std::string_view trim_blanks_and_controls(std::string_view line);

// The action name of a trimmed action line: from the seventh character (just after the six
// letters of ACTION) blanks and TABs are skipped while they stand before the last character,
// then everything up to the next blank, TAB or the line's end is taken, case kept. Lines of
// six characters or fewer have an empty name.
std::string action_name_of(std::string_view trimmed_line);

// Reads the JAM file `path` line by line (a line ends at LF, CR or CR LF) and calls
// `on_action(trimmed_line, name)` for each action line, in file order: a line whose first
// four characters after trimming are "ACTI" in any case. Only action lines are kept in memory.
// Throws tapsmith::IoError when the file cannot be opened or read; the lines passed on before
// the failure stay passed on.
void scan_action_lines(const std::string& path,
                       const std::function<void(std::string_view line, std::string_view name)>& on_action);

// The .out and .err names: the JAM file's path with the extension of its name replaced.
using platform::with_extension;

// The player's port argument: '0' + the index of the Port list entry ("USB 12" gives '<').
int port_char_for(int port_index);
// The player's speed argument: the position of the TCK list entry + 1 ("850 Khz." gives 7; none
// chosen gives 0).
int speed_index_for(run::TckSpeed tck);

// How a run ended.
enum class JamOutcome {
    FileMissing,        // "No Such File Found: ", nothing else happened
    Refused,            // a path or the action does not fit its buffer; nothing was called
    Aborted,            // a dialog was cancelled: "ABORTING!"
    PlayerNotLoaded,    // "ERROR LOADING JAM PLAYER"
    EntryPointMissing,  // "JAM Player not found"
    OutputUnreadable,   // the player ran; its .err or .out file could not be read
    Ran,                // the player ran and both files were copied
};

// One EXPORT of the program, as the player handed it on: the key and the value's text (hex for a
// Boolean array, decimal for an integer).
struct JamExport {
    std::string key;
    std::string value;
};

// The most exports a run keeps; later ones are counted in JamRunResult::exports_dropped.
inline constexpr std::size_t max_kept_exports = 4096;

struct JamRunResult {
    JamOutcome outcome = JamOutcome::FileMissing;
    std::size_t err_line_count = 0;  // lines copied from the .err file

    // What the run handed the player (the action once chosen; the procedures as the operator
    // left them).
    std::string action{};
    std::vector<std::string> enable{};
    std::vector<std::string> disable{};
    // The player took the whole request (JAMPlayerRequest); the members below are its answer.
    // False for a player with the first entry point only, which tells nothing more.
    bool request_entry = false;
    std::uint32_t player_outcome = TAPSMITH_JAM_OUTCOME_EXITED;  // TAPSMITH_JAM_OUTCOME_...
    std::int32_t exit_code = 0;
    std::string exit_label{};                   // "Success", ...; empty for a code of the file's own
    std::uint32_t crc = TAPSMITH_JAM_CRC_NONE;  // TAPSMITH_JAM_CRC_...
    std::uint32_t error_line = 0;               // the file's line of the error, 0 for none
    std::string error_message{};                // empty for none
    std::vector<JamExport> exports{};           // in the order the program made them
    std::size_t exports_dropped = 0;            // made after max_kept_exports were kept
};

// What a run asks of a player that has the second entry point (JAMPlayerRequest); a player with
// the first one only gets the action, the Port and the TCK as before and none of this.
struct JamRequestOptions {
    std::vector<std::string> defines;  // the initialisation list, "NAME=VALUE" each
    std::vector<std::string> enable;   // OPTIONAL procedures switched on
    std::vector<std::string> disable;  // RECOMMENDED procedures switched off
    // The two lists were kept for the file, for whichever of its actions they were switched in
    // (the window's): only the names the chosen action switches that way go to the player.
    // False: every name goes, and the player refuses one the action does not switch.
    bool switches_kept = false;
    std::string chain;       // the chain description, empty: the chain is read
    std::optional<int> tap;  // the file's device on the chain, from 0 nearest TDO
    bool preflight = false;  // check the chain before the program plays
    // Polled through the player's Abort callback; null: the run is never aborted.
    const bool* abort_requested = nullptr;
    // Where the player writes its two files, for either entry point: this path with ".out" and
    // ".err" (a station gives each slot its own); empty: beside the JAM file, under its name.
    std::string output_stem;
};

// The JAM/STAPL run of the main window. Reads the file name, Port and TCK from the host's
// options at the moment of use, writes the report through the host and asks the dialogs.
// The player library is loaded by `library_name` for each run and released after the call; a
// bare name is looked for beside the executable, then in lib/tapsmith/ of its tree, and loaded
// by its full path (platform::DynamicLibrary).
class JamRunner {
public:
    JamRunner(run::FrontEnd& host, JamDialogs& dialogs, std::string library_name = TAPSMITH_JAM_PLAYER_FILE_NAME);
    JamRunner(const JamRunner&) = delete;
    JamRunner& operator=(const JamRunner&) = delete;

    // One run over options().file_name. With `given_action` (the command line's --action) that
    // action runs whatever the number of action lines and no dialog is shown. Message boxes go
    // through host.show_message. Throws tapsmith::IoError when the JAM file cannot be read; the
    // report then keeps the lines appended before the failure.
    // `request` goes to a player with the second entry point. Such a player's lines reach the
    // host's live_line as it writes them, its progress the progress bar (0 to 100), and between
    // them host.poll_events lets Abort through; when the call returns, a report that took live
    // lines is written anew, so that it ends as with the first entry point: the action lines,
    // the separator, "Running ... ", an empty line, the .err copy, the separator, the .out copy.
    JamRunResult do_jam_file(const std::optional<std::string>& given_action = std::nullopt,
                             const JamRequestOptions& request = {});

    // The driver library the request names for `device`: its full path beside the executable or
    // in lib/tapsmith/ of its tree (the adapter's own search), or the path it would have beside
    // the executable when it is in neither; empty for no Device.
    static std::string driver_library_path(run::Device device);

private:
    using Buffer = std::array<char, TAPSMITH_JAM_PLAYER_BUFFER_SIZE>;

    // Shows why `text` cannot be handed to the player and returns true, or returns false
    // when it fits a buffer.
    bool refuse_if_unfit(std::string_view what, const std::string& text);
    // Shows why the output file at `path` cannot be written (a FIFO, a socket, a device) and
    // returns true; false for a missing path, a regular file or a folder.
    bool refuse_if_special(std::string_view what, const std::string& path);
    // After the call: the .err file, the separator and the .out file into the report; the
    // outcome Ran, or OutputUnreadable with one message naming every file that could not be read.
    void copy_outputs(JamRunResult& result);
    // Appends the lines of the text file named in `name_buffer` to the report; returns how
    // many, or nothing with `problem` set when the file cannot be opened or read.
    std::optional<std::size_t> copy_text_lines(const Buffer& name_buffer, std::string& problem);

    // The action, asked of the operator; nothing after "ABORTING!". With `switches` (a player
    // that takes them) the choice dialog is offered the procedures of each action, and the
    // operator's choice goes into result.enable and result.disable.
    std::optional<std::string> choose(const std::string& file_name, const std::optional<std::string>& given_action,
                                      bool switches, JamRunResult& result);
    // Calls JAMPlayerRequest; false when the player refused the request (nothing was done).
    bool call_request_entry(void* entry, const JamRequestOptions& request, JamRunResult& result);
    // The file's outline, read once a run when it is first needed; null when the reader
    // refuses the file (the player then reports why).
    const ProgramOutline* outline(const std::string& file_name);
    // Leaves in result.enable and result.disable only what `action` switches that way: a list
    // kept from another action, or from before the file was edited, must not have the player
    // refuse the run.
    void keep_switches_of(const std::string& file_name, const std::string& action, JamRunResult& result);
    // The lines written before the player was called, again, after its live lines were cleared.
    void rewrite_report_head(const std::string& action);

    run::FrontEnd& host_;
    JamDialogs& dialogs_;
    std::string library_name_;
    std::vector<std::string> action_lines_;  // the trimmed action lines, for the report's head
    std::vector<std::string> action_names_;  // the items of jam_action_combo
    Buffer jam_path_{};
    Buffer out_path_{};
    Buffer err_path_{};
    Buffer action_name_{};
    std::optional<ProgramOutline> outline_;  // of this run's file
    bool outline_read_ = false;
    std::string line_;                   // one line of an output file while it is copied
    bool live_lines_in_report_ = false;  // the host put the player's live lines into the report
};

}  // namespace tapsmith::jam
