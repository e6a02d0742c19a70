// The one form of a USB port path, shared by tapsmith-cli and the USB driver libraries.
#include <gtest/gtest.h>

#include "jtag_io/adapter_choice.hpp"
#include "support/usb_paths.hpp"

namespace tapsmith::jtag_io {
namespace {

TEST(UsbPath, only_the_paths_linux_writes_in_sysfs_are_taken) {
    for (const auto& c : testing::usb_path_cases()) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(is_usb_path(c.text), c.accepted);
    }
}

}  // namespace
}  // namespace tapsmith::jtag_io
