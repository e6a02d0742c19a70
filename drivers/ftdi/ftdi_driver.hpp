// FtdiDriver: the driver kit's Driver for FTDI MPSSE adapters, over an FtdiUsb made afresh for
// every connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver.hpp"
#include "ftdi_usb.hpp"

namespace tapsmith::ftdi {

using UsbFactory = std::function<std::unique_ptr<usb::FtdiUsb>()>;

class FtdiDriver final : public driver_kit::Driver {
public:
    // `library_folder`: the last place the configuration file (ftdi.conf) is looked for.
    FtdiDriver(UsbFactory factory, std::string library_folder);

private:
    // Reads the configuration (TAPSMITH_FTDI, else ftdi.conf in the usual folders), finds the
    // device that Port `port` names among the known adapters (or the configured one), opens it
    // and sets it up; a link lost with the reason when any of that fails.
    std::unique_ptr<driver_kit::Link> open_link(std::uint8_t port, std::uint16_t speed_code) override;

    UsbFactory factory_;
    std::string library_folder_;
};

}  // namespace tapsmith::ftdi
