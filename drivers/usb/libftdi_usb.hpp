// The FtdiUsb seam over libftdi1.
#pragma once

#include <memory>

#include "ftdi_usb.hpp"

namespace tapsmith::usb {

std::unique_ptr<FtdiUsb> make_libftdi_usb();

}  // namespace tapsmith::usb
