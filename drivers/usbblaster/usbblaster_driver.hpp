// UsbBlasterDriver: the driver kit's Driver for USB-Blaster cables and their clones, over the
// libftdi seam, with a seam session made afresh for every connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver.hpp"
#include "ftdi_usb.hpp"
#include "usb_selection.hpp"

namespace tapsmith::usbblaster {

using UsbFactory = std::function<std::unique_ptr<usb::FtdiUsb>()>;

// The VID:PIDs of the USB-Blaster and its clones, the first the one messages name.
const std::vector<usb::UsbId>& blaster_ids();

// Parses the `key = value` lines of usbblaster.conf (vid_pid, serial, usb_path); false with
// `error` naming `source` and the line.
bool parse_usbblaster_config(std::string_view text, const std::string& source, usb::UsbSelection& selection,
                             std::string& error);

class UsbBlasterDriver final : public driver_kit::Driver {
public:
    // `library_folder`: the last place the configuration file (usbblaster.conf) is looked for.
    UsbBlasterDriver(UsbFactory factory, std::string library_folder);

private:
    // Reads the configuration (TAPSMITH_USBBLASTER, else usbblaster.conf in the usual
    // folders), finds the cable that Port `port` names, opens it and sets it up; a link lost
    // with the reason when any of that fails.
    std::unique_ptr<driver_kit::Link> open_link(std::uint8_t port, std::uint16_t speed_code) override;

    UsbFactory factory_;
    std::string library_folder_;
};

}  // namespace tapsmith::usbblaster
