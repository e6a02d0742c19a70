// CmsisDapDriver: the driver kit's Driver for CMSIS-DAP probes, on USB (v2 bulk or v1 HID) or
// over TCP (the target dap:HOST:PORT).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dap_transport.hpp"
#include "driver.hpp"

namespace tapsmith::cmsis_dap {

using UsbFactory = std::function<std::unique_ptr<DapUsb>()>;

class CmsisDapDriver final : public driver_kit::Driver {
public:
    // `factory` makes the USB bus afresh for every connection; `library_folder` is the last
    // place the configuration file (cmsis-dap.conf) is looked for.
    CmsisDapDriver(UsbFactory factory, std::string library_folder);

private:
    // With the target dap:HOST:PORT, the probe behind that TCP server; with no target, the
    // probe that Port `port` names on USB among those the configuration lets through (v2 bulk
    // where it has both). A link lost with the reason when any of that fails.
    std::unique_ptr<driver_kit::Link> open_link(std::uint8_t port, std::uint16_t speed_code) override;
    std::unique_ptr<driver_kit::Link> open_tcp();
    std::unique_ptr<driver_kit::Link> open_usb(std::uint8_t port);

    UsbFactory factory_;
    std::string library_folder_;
};

}  // namespace tapsmith::cmsis_dap
