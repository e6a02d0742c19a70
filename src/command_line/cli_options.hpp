// The command line of tapsmith-cli: flags that stand for the options of the main window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/run_options.hpp"

namespace tapsmith::cli {

struct CliOptions {
    run::RunOptions run;                // the settings file's values, overridden by flags
    std::optional<bool> answer;         // --answer yes|no
    std::optional<std::string> action;  // --action NAME: the JAM/STAPL action, without a dialog
    // JAM/STAPL: --define NAME=VALUE (the initialisation list), --enable PROC (an OPTIONAL
    // procedure on), --disable PROC (a RECOMMENDED one off), each repeatable, in their order.
    std::vector<std::string> defines;
    std::vector<std::string> enable;
    std::vector<std::string> disable;
    bool list_actions = false;  // --list-actions: print the file's actions and NOTEs; no adapter
    bool verbose = false;       // status texts on standard error
    bool quiet = false;         // no report on standard output, no progress line
    bool explain = false;       // the differing bits of each failed scan on standard error
    bool help = false;
    bool version = false;       // --version: print the version and end
    std::string settings_file;  // --settings FILE, else the window's tapsmith.INI
    bool detect = false;        // --detect: read the chain and print it; no program file
    std::string chain;          // --chain IRLEN,IRLEN,...: the chain, nearest TDO first
    std::optional<int> tap;     // --tap K: the file's device, from 0 nearest TDO
    // --preflight / --no-preflight; unset: on when --chain or --tap is given
    std::optional<bool> preflight;
    bool preflight_on() const { return preflight.value_or(tap.has_value() || !chain.empty()); }

    std::string result_file;                  // --result FILE: the run's record, written whole at the end
    std::string result_log;                   // --result-log FILE: the record appended as one line
    std::optional<std::string> serial;        // --serial TEXT: the board's serial number
    std::string serial_pattern;               // --serial-pattern REGEX: what a serial must match, whole
    std::vector<std::uint32_t> record_scans;  // --record-scan LINE: scans read back into the record
    std::string adapter_serial;               // --adapter-serial TEXT: the USB adapter with this serial
    std::string usb_path;                     // --usb-path BUS-PORT[.PORT...]: the USB adapter at this port
    std::string station_file;                 // --station FILE: every slot of the station file at once
    bool serials = false;                     // --serials: one board serial per slot from standard input
    // Given by a station to each slot's process: the slot's name for its record, and where its
    // progress goes (-1: nowhere).
    std::string slot;
    int progress_fd = -1;
    // Given by a station to each slot's process: where a JAM/STAPL player writes its .out and
    // .err files (this path with the two extensions); empty: beside the JAM file.
    std::string player_output;
    // The flags as given, for a station to hand the slots what they share.
    std::vector<std::string> given;
};

// The TCK list of the main window, "6 Mhz." to "1 Khz.".
extern const std::vector<std::string> tck_items;

// What a flag's effect is handed while the command line is read.
struct FlagUse {
    CliOptions& options;
    const std::string& value;   // the flag's value; empty for a switch
    std::optional<int> choice;  // for a flag with choices: the value's position among them (any case)
    std::string& why;           // where an effect that refuses a value may say why
    bool& format_given;         // set by --format: the program file's name then tells nothing
};

// One flag of tapsmith-cli. The table of them is the one list that the parser, --help, and the
// man page's and the bash completion's lists (checked against it by the tests) follow.
struct CliFlag {
    std::string name{};                  // "--type"
    std::string alias{};                 // the short form ("-q"), or empty
    std::string value{};                 // what --help calls the value ("FILE"); empty for a switch
    std::vector<std::string> choices{};  // the words the value may be, in any case; --help joins them with "|"
    // --help's text, its lines separated by "\n"; empty for a flag with no line of its own (a
    // --no-... form that its positive flag's line names)
    std::string help{};
    bool (*apply)(FlagUse&) = nullptr;  // the effect; false refuses the value
    bool internal = false;              // handed by a station to its slots' processes; in no help

    bool takes_value() const { return !value.empty() || !choices.empty(); }
    // "FILE", or "svf|xsvf" for a flag with choices.
    std::string value_text() const;
};

// Every flag, in the order of --help.
const std::vector<CliFlag>& cli_flags();

// Parses `args` (without the program name) over `defaults`; on a usage error returns
// nothing and sets `error` to one line that says what is wrong.
std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args, const run::RunOptions& defaults,
                                             std::string& error);

// The reason a board serial is refused: longer than max_serial_length, holding a NUL byte, or
// (when --serial-pattern is given) not matching the pattern as a whole; nothing when it is
// accepted.
std::optional<std::string> serial_refusal(const std::string& serial, const std::string& pattern);

// Finds --settings FILE before the rest is parsed (its values are the defaults of the rest),
// walking the flags and their values as the parser does: the value of another flag that looks
// like "--settings=..." is that flag's value. The last --settings counts, as in the parser.
std::string find_settings_flag(const std::vector<std::string>& args);

// The text of --help.
std::string usage_text();

}  // namespace tapsmith::cli
