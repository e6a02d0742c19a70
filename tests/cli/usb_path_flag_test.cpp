// --usb-path takes the port paths the USB driver libraries take, and refuses the others as a
// usage error.
#include <gtest/gtest.h>

#include <string>

#include "command_line/cli_options.hpp"
#include "support/usb_paths.hpp"

namespace tapsmith::cli {
namespace {

TEST(UsbPathFlag, takes_and_refuses_what_the_drivers_do) {
    for (const auto& c : testing::usb_path_cases()) {
        SCOPED_TRACE("\"" + c.text + "\"");
        std::string error;
        const auto o = parse_command_line({"--usb-path", c.text, "f.svf"}, run::RunOptions{}, error);
        EXPECT_EQ(o.has_value(), c.accepted) << error;
        if (o) EXPECT_EQ(o->usb_path, c.text);
        else EXPECT_NE(error.find("--usb-path"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace tapsmith::cli
