// RunOptions: the options of a run as the operator set them on the Options and Program pages
// (or on the command line), read by the core at the moment of use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/device_table.hpp"

namespace tapsmith::run {

// Every choice that the window offers as a radio group or a list keeps a None value: the
// control shows no choice. None behaves as the rules for "nothing chosen" say: no Device, no
// connection; no TCK, speed code 0; no On Scan Error choice, one try and no stop.
// The other values are the controls' positions, which the settings file stores.
enum class FileType : std::int8_t { None = -1, Svf = 0, Jam = 1 };
enum class FileFormat : std::int8_t { None = -1, Svf = 0, Xsvf = 1 };
enum class OnScanError : std::int8_t { None = -1, Stop = 0, Retry = 1 };
enum class RuntestUnit : std::int8_t { None = -1, Microseconds = 0, TckPulses = 1 };
// The TCK list: "6 Mhz.", "3 Mhz.", "2 Mhz.", "1.5 Mhz.", "1.2 Mhz.", "1.0 Mhz.", "850 Khz.",
// "1 Khz.".
enum class TckSpeed : std::int8_t {
    None = -1,
    Mhz6 = 0,
    Mhz3,
    Mhz2,
    Mhz1_5,
    Mhz1_2,
    Mhz1_0,
    Khz850,
    Khz1,
};

// The driver's speed code of a list entry: the position + 1; None gives 0 (the driver's own
// speed).
constexpr std::uint16_t speed_code(TckSpeed tck) { return static_cast<std::uint16_t>(static_cast<int>(tck) + 1); }

// How many positions each choice has; a position outside 0 .. count-1 is None.
template <typename Choice>
constexpr int choice_count = 0;
template <>
inline constexpr int choice_count<FileType> = 2;
template <>
inline constexpr int choice_count<FileFormat> = 2;
template <>
inline constexpr int choice_count<OnScanError> = 2;
template <>
inline constexpr int choice_count<RuntestUnit> = 2;
template <>
inline constexpr int choice_count<Device> = static_cast<int>(device_table.size());
template <>
inline constexpr int choice_count<TckSpeed> = 8;

template <typename Choice>
constexpr Choice choice_at(int position) {
    return position >= 0 && position < choice_count<Choice> ? static_cast<Choice>(position) : Choice::None;
}
template <typename Choice>
constexpr int position_of(Choice choice) {
    return static_cast<int>(choice);
}

// The Port list: "USB 0" to "USB 15"; no_port when none is chosen.
inline constexpr int port_count = 16;
inline constexpr int no_port = -1;
constexpr int port_at(int position) { return position >= 0 && position < port_count ? position : no_port; }

struct RunOptions {
    std::string file_name;
    FileType file_type = FileType::Svf;
    bool text_report = false;
    FileFormat file_format = FileFormat::Svf;  // kept, never read by the SVF player
    bool logging = false;
    bool syntax_check = true;
    bool execute = true;
    OnScanError on_scan_error = OnScanError::Retry;
    std::string retry_text = "10";  // the Retry Count box as typed; judged by each SDR
    bool show_retries = false;
    RuntestUnit runtest_unit = RuntestUnit::TckPulses;
    Device device = Device::Corvex;
    int port = 0;  // 0 .. 15, or no_port
    TckSpeed tck = TckSpeed::Mhz6;
    bool trst_warning = false;  // the hidden TRST warning option: never checked
    // FREQUENCY, RUNTEST by time and scans of any length, as FPGA and CPLD tools write them.
    bool full_svf = false;
    // Where the Network device reaches its TAP ("xvc:HOST:PORT", "rbb:HOST:PORT"), or a
    // CMSIS-DAP probe over TCP ("dap:HOST:PORT"), handed to the driver library before each connection; empty: none is
    // handed.
    std::string target;
    // The signal dump: the driver library writes every TCK cycle of the execute pass to a VCD
    // file, `signal_dump_file` when one is named (tapsmith-cli --vcd), else the program file's
    // name with .vcd ("Write signal dump (.vcd)", [SVF_Player] VCD).
    bool signal_dump = false;
    std::string signal_dump_file;
};

// The SVF File Format that a program file's name tells: a name ending in ".xsvf" is XSVF, one
// ending in ".svf" SVF text (either in any case); None for any other name.
FileFormat file_format_of_name(std::string_view file_name);

// The VCD file the options ask for, or empty for none: board.svf gives board.vcd, a name
// without an extension gets .vcd added (and a program file that is a .vcd file, .vcd.vcd).
std::string signal_dump_path(const RunOptions& options);

}  // namespace tapsmith::run
