// Which device Port N names (the table's rows, product strings, bus and address order) and the
// configuration file's keys.
#include <gtest/gtest.h>

#include "adapter_table.hpp"

namespace tapsmith::ftdi {
namespace {

usb::UsbDevice device(std::uint16_t vid, std::uint16_t pid, std::uint8_t bus, std::uint8_t address, const char* product,
                      const char* serial = "", const char* path = "") {
    return {vid, pid, bus, address, product, serial, path};
}

std::vector<std::string> names(const std::vector<Candidate>& all) {
    std::vector<std::string> out;
    for (const Candidate& c : all) out.push_back(c.row.name + "@" + std::to_string(c.device.address));
    return out;
}

TEST(AdapterChoice, product_strings_tell_adapters_that_share_a_vid_pid_and_ports_follow_bus_and_address) {
    const std::vector<usb::UsbDevice> found = {
        device(0x0403, 0x6014, 2, 1, "Digilent Adept USB Device"),
        device(0x0403, 0x6014, 1, 9, "Single RS232-HS"),
        device(0x0403, 0x6010, 1, 3, "Tigard V1.1"),
        device(0x0403, 0x6010, 1, 2, "Dual RS232-HS"),
        device(0x15ba, 0x002b, 3, 1, "Olimex OpenOCD JTAG ARM-USB-OCD-H"),
        device(0x0403, 0x6014, 1, 5, "C232HM-DDHSL-0"),
        device(0x0403, 0x6011, 1, 7, "Quad RS232-HS"),
        device(0x15ba, 0x002a, 1, 1, "Olimex OpenOCD JTAG ARM-USB-TINY-H"),
    };
    const std::vector<Candidate> all = candidates(found, {});
    EXPECT_EQ(names(all),
              (std::vector<std::string>{"Olimex ARM-USB-TINY-H@1", "FT2232H@2", "Tigard@3", "FTDI C232HM@5",
                                        "FT4232H@7", "FT232H@9", "Digilent JTAG-HS2@1", "Olimex ARM-USB-OCD-H@1"}));
    EXPECT_EQ(all[2].row.interface, 1);
    EXPECT_EQ(all[1].row.interface, 0);
    EXPECT_EQ(all[0].row.layout.trst.data, 0x0100);
    EXPECT_EQ(all[2].index, 2u);
}

TEST(AdapterChoice, the_configuration_narrows_the_devices_and_sets_its_own) {
    const std::vector<usb::UsbDevice> found = {device(0x0403, 0x6010, 1, 2, "Dual RS232-HS", "A1", "1-1"),
                                               device(0x0403, 0x6010, 1, 3, "Dual RS232-HS", "B2", "1-4.2"),
                                               device(0x1234, 0x5678, 1, 4, "My board", "C3", "1-4.3")};
    FtdiConfig config;
    config.serial = "B2";
    config.interface = 1;
    auto all = candidates(found, config);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].device.serial, "B2");
    EXPECT_EQ(all[0].row.interface, 1);
    // The USB port path picks one device as the serial number does.
    config = {};
    config.usb_path = "1-1";
    all = candidates(found, config);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].device.serial, "A1");
    // A VID:PID the table lacks is taken only from the configuration.
    EXPECT_TRUE(candidates({found[2]}, {}).empty());
    config = {};
    config.id = usb::UsbId{0x1234, 0x5678};
    config.layout = Layout{0x0018, 0x001b, {}, {}};
    config.trst = SignalPins{0x0010, 0};
    all = candidates(found, config);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].row.layout.value, 0x0018);
    EXPECT_EQ(all[0].row.layout.trst.data, 0x0010);
}

TEST(FtdiConfigFile, reads_every_key) {
    FtdiConfig c;
    std::string error;
    ASSERT_TRUE(
        parse_ftdi_config("# my adapter\nvid_pid = 0403:6014\nproduct = C232HM-DDHSL-0\nserial = FT1234\n"
                          "usb_path = 2-1.3\n"
                          "interface = B\nlayout = 0x4008 0x400b\ntrst = 0x0010 oe=0x0010\nsrst = oe=0x0020\n",
                          "ftdi.conf", c, error))
        << error;
    EXPECT_EQ(c.id, (usb::UsbId{0x0403, 0x6014}));
    EXPECT_EQ(c.product, "C232HM-DDHSL-0");
    EXPECT_EQ(c.serial, "FT1234");
    EXPECT_EQ(c.usb_path, "2-1.3");
    EXPECT_EQ(c.interface, 1);
    EXPECT_EQ(c.layout->value, 0x4008);
    EXPECT_EQ(c.layout->direction, 0x400b);
    EXPECT_EQ(c.trst->data, 0x0010);
    EXPECT_EQ(c.trst->oe, 0x0010);
    EXPECT_EQ(c.srst->data, 0);
    EXPECT_EQ(c.srst->oe, 0x0020);
}

TEST(FtdiConfigFile, names_the_line_at_fault) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"vid_pid = 0403\n", "f line 1: vid_pid is VID:PID in hexadecimal, e.g. 0403:6010"},
        {"\nvid_pid = 0403:1ffff\n", "f line 2: vid_pid is VID:PID in hexadecimal, e.g. 0403:6010"},
        {"interface = E\n", "f line 1: interface is A, B, C or D"},
        {"layout = 0x0008\n",
         "f line 1: layout is VALUE DIRECTION, two 16-bit numbers (low byte ADBUS, high byte ACBUS)"},
        // TDO must stay an input.
        {"layout = 0x0008 0x000f\n",
         "f line 1: layout must make TCK, TDI and TMS outputs and TDO an input (direction 0x..0b)"},
        {"trst = 0x0008\n", "f line 1: trst cannot be on TCK, TDI, TDO or TMS"},
        {"srst = oe=zz\n", "f line 1: srst is a 16-bit pin mask, and/or oe=MASK"},
        {"product =\n", "f line 1: product needs a text"},
        {"usb_path = 1-4.\n",
         "f line 1: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2"},
        {"speed = 6\n", "f line 1: unknown key \"speed\""},
        {"vid_pid\n", "f line 1: expected key = value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FtdiConfig config;
        std::string error;
        EXPECT_FALSE(parse_ftdi_config(c.text, "f", config, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace tapsmith::ftdi
