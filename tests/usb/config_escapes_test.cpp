// The configuration files of the three USB drivers quote what they refuse: each control byte of
// the file (or of its path) shows as \xHH, so that no escape sequence written into a key or
// value reaches the terminal that shows the message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "adapter_table.hpp"
#include "dap_config.hpp"
#include "usbblaster_driver.hpp"

namespace tapsmith::usb {
namespace {

using Parse = std::function<bool(std::string_view, const std::string&, std::string&)>;

TEST(ConfigEscapes, a_refused_line_shows_its_control_bytes_escaped) {
    struct Driver {
        const char* name;
        Parse parse;
    };
    const Driver drivers[] = {
        {"ftdi",
         [](std::string_view text, const std::string& source, std::string& error) {
             ftdi::FtdiConfig config;
             return ftdi::parse_ftdi_config(text, source, config, error);
         }},
        {"usbblaster",
         [](std::string_view text, const std::string& source, std::string& error) {
             UsbSelection selection;
             return usbblaster::parse_usbblaster_config(text, source, selection, error);
         }},
        {"cmsis-dap",
         [](std::string_view text, const std::string& source, std::string& error) {
             UsbSelection selection;
             return cmsis_dap::parse_dap_config(text, source, selection, error);
         }},
    };
    struct Case {
        const char* source;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"a.conf", "vid_pid = 0403:6010\n\x1b]0;owned\x07 = 1\n", "a.conf line 2: unknown key \"\\x1B]0;owned\\x07\""},
        {"a.conf", "\x1b[2J\n", "a.conf line 1: expected key = value"},
        {"\x1b[31m.conf", "bogus = 1\n", "\\x1B[31m.conf line 1: unknown key \"bogus\""},
        {"a.conf", std::string("key\0x = 1\n", 10), "a.conf line 1: unknown key \"key\\x00x\""},
    };
    for (const Driver& d : drivers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.name) + ": " + c.error);
            std::string error;
            EXPECT_FALSE(d.parse(c.text, c.source, error));
            EXPECT_EQ(error, c.error);
        }
    }
}

}  // namespace
}  // namespace tapsmith::usb
