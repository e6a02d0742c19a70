// tapsmith-cli --station: one program file played on every slot of a production station at
// once, each slot in a process of its own.
#pragma once

#include <string>
#include <vector>

#include "command_line/cli_options.hpp"
#include "production/station_file.hpp"

namespace tapsmith::cli {

// The exit status that wins among slots: 2, then 3, then 1, then 0.
int worst_status(int a, int b);

// The flags of `given` (a station's command line) that every slot shares: all but --station,
// --serials, --result and --result-log with their values.
std::vector<std::string> shared_flags(const std::vector<std::string>& given);

// The command line of a slot's process (without the program name): the shared flags, then the
// slot's adapter, its board serial (when `serial` is not empty) and its name, each as one word
// "--flag=value", so that no value is read as a flag of its own.
std::vector<std::string> slot_arguments(const std::vector<std::string>& shared, const StationSlot& slot,
                                        const std::string& serial);

// Reads the station file, the serials (with --serials), starts every slot as tapsmith-cli
// (`self`, through its full path), shows their progress, ends a slot that outlasts the timeout,
// writes a record per slot and the summary. The worst status of the slots; 2 before anything
// is started when the station file, a slot's flags or a serial is refused.
int run_station(const CliOptions& options, const char* self);

}  // namespace tapsmith::cli
