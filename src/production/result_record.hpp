// The result record of a run (--result, --result-log): what was played, on what, by whom, when,
// and how it ended, as one JSON object (schema in docs/production.md, "version" 1).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chain/chain_detect.hpp"
#include "command_line/cli_options.hpp"
#include "jtag/scan_read_back.hpp"
#include "production/mismatch_json.hpp"

namespace tapsmith::cli {

inline constexpr int result_record_version = 1;

// What a JAM/STAPL run handed its player and what the player answered.
struct JamFacts {
    std::optional<std::string> action;  // none: no action was chosen (a dialog was cancelled)
    std::vector<std::string> enable;    // the procedures switched on, and off
    std::vector<std::string> disable;
    std::vector<std::string> defines;  // the initialisation list, "NAME=VALUE" each
    // "request" or "first": the player's entry point that was called; empty when none was.
    std::string entry;
    // The player's answer through the request entry; none for the first entry point.
    std::optional<std::int32_t> exit_code;
    std::optional<std::string> exit_label;  // empty for a code of the file's own
    std::optional<std::string> crc;         // "matched", "mismatched" or "none" (the file has none)
    std::optional<std::uint32_t> error_line;
    std::optional<std::string> error;
    std::vector<std::pair<std::string, std::string>> exports;  // key and value, in their order
    std::size_t exports_dropped = 0;
};

// What the run learnt, filled as it goes; the pointers are null for what it never had.
struct RunFacts {
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
    std::chrono::steady_clock::time_point started_steady = std::chrono::steady_clock::now();
    int exit_status = 0;
    // "passed", "errors", "aborted", "refused" (nothing played: a serial, preflight or --tap
    // refused it), "usage" (a usage or file error), "adapter" (the adapter could not be used or
    // the link was lost), "timeout" and "crashed" (a station's slot).
    std::string outcome;
    std::string message;  // the reason, when the run did not end in its passes
    // The counts of the last pass that ran.
    std::optional<std::uint32_t> commands;
    std::optional<std::uint32_t> errors;
    const MismatchCollector* mismatches = nullptr;
    const jtag::ChainReading* chain = nullptr;
    const jtag::ScanReadBack* read_back = nullptr;
    // The program file's digest, of what the last pass read (none: no regular file). Unset: taken
    // from the path when the record is made, where no pass read the file (a refused run, a
    // JAM/STAPL file, a station's slot that wrote no record).
    std::optional<std::optional<std::string>> program_sha256;
    // The duration; when unset, the time since started_steady when the record is made.
    std::optional<double> duration_s;
    // A JAM/STAPL run: its own member of the record.
    const JamFacts* jam = nullptr;
};

// The record as one line of JSON.
std::string result_json(const CliOptions& options, const RunFacts& facts);

// "2026-12-16T18:05:00.123Z".
std::string utc_timestamp(std::chrono::system_clock::time_point when);

// Writes the record where --result and --result-log ask; false, with each failure on standard
// error, when one could not be written.
bool write_result(const CliOptions& options, const std::string& json);

}  // namespace tapsmith::cli
