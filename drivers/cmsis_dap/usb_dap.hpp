// The USB bus of the CMSIS-DAP driver's library: libusb-1.0 for the search and for v2 probes,
// hidapi for v1 (HID) probes.
#pragma once

#include <memory>

#include "dap_transport.hpp"

namespace tapsmith::cmsis_dap {

std::unique_ptr<DapUsb> make_usb_dap();

}  // namespace tapsmith::cmsis_dap
