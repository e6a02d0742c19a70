// The FTDI adapters the driver knows, the configuration file that adds one, and the choice of
// the device that Port N names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ftdi_usb.hpp"
#include "usb_selection.hpp"

namespace tapsmith::ftdi {

// A signal on GPIO pins, as a 16-bit mask: low byte ADBUS, high byte ACBUS. `data` pins are
// driven low while the signal (active low) is asserted and high while it is released; `oe` pins
// are outputs only while it is asserted (an open-drain signal: released is an input, pulled up
// on the board). A pin may be in both.
struct SignalPins {
    std::uint16_t data = 0;
    std::uint16_t oe = 0;
    bool present() const { return (data | oe) != 0; }
};

// The GPIO of an adapter: the value and direction (1 output) of both bytes at set-up, TCK, TDI
// and TMS outputs, TDO an input, buffer enables and LEDs as the board needs them.
struct Layout {
    std::uint16_t value = 0x0008;
    std::uint16_t direction = 0x000b;
    SignalPins trst;  // nTRST; without it TRST is five TMS ones
    SignalPins srst;  // nSRST, held released
};

struct AdapterRow {
    std::string name;
    usb::UsbId id;
    std::string product;  // when not empty, the USB product string must start with it
    int interface = 0;    // 0 A, 1 B, ...
    Layout layout;
};

// The built-in table, the rows with a product string before the generic rows of their VID:PID.
const std::vector<AdapterRow>& known_adapters();

// What a configuration file sets; every key is optional. The device is narrowed by the keys
// every driver on the seam shares (vid_pid, serial, usb_path) and by the product string.
struct FtdiConfig : usb::UsbSelection {
    std::optional<std::string> product;
    std::optional<int> interface;
    std::optional<Layout> layout;
    std::optional<SignalPins> trst;
    std::optional<SignalPins> srst;
};

// Parses the `key = value` lines of a configuration file (see README.md); false with `error`
// naming `source` and the line.
bool parse_ftdi_config(std::string_view text, const std::string& source, FtdiConfig& config, std::string& error);

// A device that Port N may name, with the row that drives it.
struct Candidate {
    usb::UsbDevice device;
    std::size_t index = 0;  // in the list it came from
    AdapterRow row;
};

// The VID:PIDs to look for: the configuration's, else every row's.
std::vector<usb::UsbId> wanted_ids(const FtdiConfig& config);

// The devices of `found` that match a row (the first row of its VID:PID whose product string
// fits) or the configuration, narrowed by the configuration's product, serial and port path,
// with its settings over the row's, in bus and address order.
std::vector<Candidate> candidates(const std::vector<usb::UsbDevice>& found, const FtdiConfig& config);

}  // namespace tapsmith::ftdi
