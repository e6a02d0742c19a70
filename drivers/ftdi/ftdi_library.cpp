// The library's one driver, over libftdi1.
#include "config_file.hpp"
#include "driver_exports.hpp"
#include "ftdi_driver.hpp"
#include "libftdi_usb.hpp"

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static ftdi::FtdiDriver driver([] { return usb::make_libftdi_usb(); }, own_library_folder());
    return driver;
}
