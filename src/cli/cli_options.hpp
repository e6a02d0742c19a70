// The command line of tapsmith-cli: flags that stand for the options of the main window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/host.hpp"

namespace tapsmith::cli {

struct CliOptions {
    run::RunOptions run;               // the settings file's values, overridden by flags
    std::optional<bool> answer;        // --answer yes|no
    std::optional<std::string> action; // --action NAME: the JAM/STAPL action, without a dialog
    bool verbose = false;              // status texts on standard error
    bool quiet = false;                // no report on standard output, no progress line
    bool explain = false;              // the differing bits of each failed scan on standard error
    bool help = false;
    bool version = false;              // --version: print the version and end
    std::string settings_file;         // --settings FILE, else the window's tapsmith.INI
    bool detect = false;               // --detect: read the chain and print it; no program file
    std::string chain;                 // --chain IRLEN,IRLEN,...: the chain, nearest TDO first
    std::optional<int> tap;            // --tap K: the file's device, from 0 nearest TDO
    // --preflight / --no-preflight; unset: on when --chain or --tap is given
    std::optional<bool> preflight;
    bool preflight_on() const { return preflight.value_or(tap.has_value() || !chain.empty()); }
};

// The TCK list of the main window, "6 Mhz." to "1 Khz.".
extern const std::vector<std::string> tck_items;

// Parses `args` (without the program name) over `defaults`; on a usage error returns
// nothing and sets `error` to one line that says what is wrong.
std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             const run::RunOptions& defaults, std::string& error);

// Finds --settings FILE before the rest is parsed (its values are the defaults of the rest).
std::string find_settings_flag(const std::vector<std::string>& args);

// The text of --help.
std::string usage_text();

}  // namespace tapsmith::cli
