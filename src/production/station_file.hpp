// The station file: the slots of a production station (each an adapter with the board in it)
// and how long a slot may take.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tapsmith::cli {

// One slot: its name and the flags that choose its adapter.
struct StationSlot {
    std::string name;
    std::string device;          // --device
    std::string port;            // --port
    std::string target;          // --target
    std::string adapter_serial;  // the key serial: --adapter-serial
    std::string usb_path;        // the key usb_path: --usb-path
};

struct StationFile {
    double timeout_s = 600;  // [station] timeout
    std::vector<StationSlot> slots;
};

// The most slots a station runs.
inline constexpr std::size_t max_station_slots = 64;

// Reads the INI text of a station file (see docs/production.md): a [station] section with `timeout`, and
// one [slot NAME] section per slot, in the file's order, with `device`, `port`, `target`,
// `serial` (the adapter's) and `usb_path`; blank lines and lines beginning with ';' or '#' are
// passed over. Nothing, with `error` naming the fault and (but for a missing slot) its line
// ("line 7: ..."), when a key or section is unknown, a line is neither a section nor KEY = VALUE,
// a key comes twice in a section or before any, a value is empty or the timeout is no positive
// number, two slots share a name (ignoring case), [station] comes twice, or there is no slot.
std::optional<StationFile> parse_station_file(const std::string& text, std::string& error);

}  // namespace tapsmith::cli
