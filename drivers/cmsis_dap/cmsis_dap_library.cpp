// The library's one driver, over libusb-1.0 and hidapi.
#include "cmsis_dap_driver.hpp"
#include "config_file.hpp"
#include "driver_exports.hpp"
#include "usb_dap.hpp"

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static cmsis_dap::CmsisDapDriver driver([] { return cmsis_dap::make_usb_dap(); }, own_library_folder());
    return driver;
}
