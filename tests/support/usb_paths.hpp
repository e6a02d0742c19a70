// Port paths that tapsmith-cli --usb-path and a USB driver's usb_path take or refuse, one table
// for every reader of them: each must answer as jtag_io::is_usb_path does.
#pragma once

#include <string>
#include <vector>

namespace tapsmith::testing {

struct UsbPathCase {
    std::string text;
    bool accepted;
};

inline const std::vector<UsbPathCase>& usb_path_cases() {
    static const std::vector<UsbPathCase> cases = {
        {"1-4", true},
        {"1-4.2", true},
        {"3-1.4.2", true},
        {"0-1", true},
        {"255-255", true},
        {"1-1.2.3.4.5.6.7", true},  // seven tiers of hubs, the most USB has
        {"1-1.2.3.4.5.6.7.8", false},
        {"01-04", false},  // leading zeros: sysfs never writes them
        {"1-04", false},
        {"001-4", false},
        {"999-4", false},  // above 255
        {"256-1", false},
        {"1-256", false},
        {"1-0", false},  // ports count from 1
        {"1-4.0", false},
        {"-4", false},
        {"1-", false},
        {"1-4.", false},
        {"1-.4", false},
        {"1-4..2", false},
        {"1.4", false},
        {"4.2", false},
        {"1-4-2", false},
        {"usb1", false},
        {"1-4:1.0", false},  // an interface of the device, not the device
        {"+1-4", false},
        {"1- 4", false},
        {" 1-4", false},
        {"", false},
    };
    return cases;
}

}  // namespace tapsmith::testing
