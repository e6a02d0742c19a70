// play_file: one run of a JAM/STAPL file on a JTAG adapter, from the file's bytes to its two
// output files: the checks that keep a damaged or foreign file away from the device, the
// request's action, procedures and initialisation list, the adapter connection and the chain,
// the program through EnginePort, and the .out and .err lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stapl/player.hpp"

namespace tapsmith::jtag_io {
class DriverLoader;
}

namespace tapsmith::stapl_play {

// What one run is asked to do.
struct PlayRequest {
    std::string jam_path;
    std::string out_path;
    std::string err_path;
    std::string action;  // empty: none (a Jam 1.x file runs from its top; a STAPL file of one action runs it)
    // The driver library's path; empty: the device's own library, found beside the executable
    // (then in lib/tapsmith/ of its tree) as the adapter finds it.
    std::string driver_library;
    std::uint32_t device_kind = 0;  // the device table's kind of the adapter
    std::uint32_t port = 0;         // 0 .. 15
    std::uint32_t speed_code = 0;   // 1 "6 Mhz." .. 8 "1 Khz."; 0: the driver's own TCK
    std::string target;             // the Network Target text; empty: none
    std::string signal_dump_path;   // the VCD file the driver writes; empty: none
    // The chain: its IR lengths ("8,10,6", empty: read when needed), the file's device on it
    // (from 0 nearest TDO, empty: the file is played to the whole chain), and whether the chain
    // is checked before the program plays.
    std::string chain;
    std::string tap;
    bool preflight = false;
    std::vector<std::string> defines;  // "NAME=VALUE"
    std::vector<std::string> enable;   // OPTIONAL procedures switched on
    std::vector<std::string> disable;  // RECOMMENDED procedures switched off
};

enum class OutputFile : std::uint8_t { Out, Err };

// Where a run's lines, progress and exports go as they happen, and where it asks about Abort.
// Every member is called on the thread of play_file, during the call.
class PlayObserver {
public:
    virtual ~PlayObserver() = default;
    // Each line as it is written to its file, without the line end.
    virtual void line_written(OutputFile file, std::string_view line) {
        static_cast<void>(file);
        static_cast<void>(line);
    }
    // 0 .. 100, told when it changes: the file's EXPORT "PERCENT_DONE" once it gives one, else
    // the line the run has reached in the file.
    virtual void progress(std::uint32_t percent) { static_cast<void>(percent); }
    // Each EXPORT: its key and value as the .out file has them.
    virtual void exported(std::string_view key, std::string_view value) {
        static_cast<void>(key);
        static_cast<void>(value);
    }
    // Polled between statements and during long waits; true once ends the run as aborted.
    virtual bool should_abort() { return false; }
};

enum class PlayOutcome : std::uint8_t {
    Exited,        // EXIT or the end of the action: exit_code holds the code
    Aborted,       // should_abort said stop
    ProgramError,  // an error of the program while it ran
    FileError,     // the file could not be read or parsed, is of a refused kind, or fails its CRC
    AdapterError,  // the adapter, the driver library or the chain failed
    BadRequest,    // an unknown action, procedure, initialisation name, chain or device
};

enum class CrcVerdict : std::uint8_t { None, Matched, Mismatched };

struct PlayResult {
    PlayOutcome outcome = PlayOutcome::FileError;
    std::int32_t exit_code = 0;  // EXIT's code; 0 otherwise
    CrcVerdict crc = CrcVerdict::None;
    std::uint32_t error_line = 0;  // the file's line of the error; 0 for none or none known
    std::string exit_label;        // the standard label of exit_code; empty for a code of the file's own
    std::string message;           // the first error, without its line; empty for none
};

struct PlayLimits {
    // The largest file read: the biggest programming files known are a few MiB.
    std::size_t max_file_bytes = std::size_t{64} << 20;
    // The most each output file takes; lines past it are left out, with one line that says so.
    std::uint64_t max_output_bytes = std::uint64_t{16} << 20;
    stapl::Limits program;
};

// The last line of the .out file of a run that did not end by EXIT or at the end of its
// action, each followed by " at line N" where the line is known.
inline constexpr std::string_view aborted_line = "Aborted";
inline constexpr std::string_view program_error_line = "Ended by an error";
inline constexpr std::string_view adapter_error_line = "Ended by an adapter failure";
inline constexpr std::string_view file_refused_line = "Not played: the file was refused";
inline constexpr std::string_view request_refused_line = "Not played: the request was refused";
// The line that stands for the lines a full output file leaves out.
inline constexpr std::string_view output_cut_line = "... the lines after this one are left out: the file is full";

// "Exit code N: label" for a code of the standard table, "Exit code N" for one of the file's own.
std::string exit_code_line(std::int32_t code);

// A Boolean array as the .out file shows it: hex digits, the first one holding the highest
// elements, the last one elements 3 .. 0 (as a $ literal writes them).
std::string bits_as_hex(const std::uint8_t* bits, std::uint32_t count);

// Plays `request`: truncates and writes both output files (each line also to the observer) and
// tells how the run ended. A file whose CRC statement does not match its text is not played,
// nor a compiled (.jbc) file or one with VECTOR or VMAP. Never throws; when an output file
// cannot be written, nothing is played and the result's message says why.
PlayResult play_file(const PlayRequest& request, PlayObserver& observer, const PlayLimits& limits = {});
// The same with the driver library taken from `loader` instead of the request's path.
PlayResult play_file(const PlayRequest& request, PlayObserver& observer, jtag_io::DriverLoader& loader,
                     const PlayLimits& limits = {});

}  // namespace tapsmith::stapl_play
