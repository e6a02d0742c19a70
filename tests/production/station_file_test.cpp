// The station file's faults that a reader folding sections and keys together would pass over:
// each one refused, naming its line.
#include <gtest/gtest.h>

#include <string>

#include "production/station_file.hpp"

namespace tapsmith::cli {
namespace {

TEST(StationFileFaults, a_repeated_slot_or_key_or_a_line_without_equals_names_its_line) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"[slot a]\ndevice = network\n[slot a]\ndevice = FTDI\n",
         "line 3: a second slot named \"a\" (the first is at line 1"},
        {"[slot A]\ndevice = network\n\n[slot a]\n", "line 4: a second slot named \"a\" (the first is at line 1"},
        {"[slot a]\ndevice = network\ndevice = FTDI\n", "line 3: [slot a]: a second device (the first is at line 2)"},
        {"[slot a]\nDevice = network\ndevice = FTDI\n", "line 3: [slot a]: a second device"},
        {"[station]\ntimeout = 5\ntimeout = 9\n[slot a]\n", "line 3: [station]: a second timeout"},
        {"[station]\n[slot a]\n[station]\n", "line 3: a second [station] (the first is at line 1)"},
        {"[slot a]\ndevice network\n", "line 2: \"device network\" is no KEY = VALUE line"},
        {"[slot a]\n  FTDI\n", "line 2: \"FTDI\" is no KEY = VALUE line"},
        {"device = FTDI\n[slot a]\n", "line 1: the key \"device\" comes before any section"},
        {"[slot a]\n= FTDI\n", "line 2: a value without its key"},
        {"[slot a\ndevice = FTDI\n", "line 1: a section without its ']'"},
        {"[slot a]\r\ndevice = FTDI\r\ncolour = red\r\n", "line 3: [slot a]: unknown key \"colour\""},
        {std::string("[slot a]\ndevice = FT\0DI\n", 24), "line 2: a NUL byte"},
        {"[slot a]\n[slot]\n", "line 2: unknown section [slot]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parse_station_file(c.text, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(StationFileFaults, comments_blank_lines_a_byte_order_mark_and_crlf_are_taken) {
    std::string error;
    const auto station = parse_station_file(
        "\xEF\xBB\xBF; station 4\r\n# bench\r\n\r\n[ slot left ]\r\n  device=network  \r\n"
        "target = rbb:127.0.0.1:9\r\n[slot Right]\nserial = FT01=2\n",
        error);
    ASSERT_TRUE(station) << error;
    ASSERT_EQ(station->slots.size(), 2u);
    EXPECT_EQ(station->slots[0].name, "left");
    EXPECT_EQ(station->slots[0].device, "network");
    EXPECT_EQ(station->slots[0].target, "rbb:127.0.0.1:9");
    EXPECT_EQ(station->slots[1].name, "Right");
    EXPECT_EQ(station->slots[1].adapter_serial, "FT01=2") << "the first '=' ends the key";
}

TEST(StationFileFaults, at_most_64_slots) {
    std::string text;
    for (int k = 0; k <= 64; ++k) text += "[slot s" + std::to_string(k) + "]\n";
    std::string error;
    EXPECT_FALSE(parse_station_file(text, error));
    EXPECT_NE(error.find("line 65: more than 64 slots"), std::string::npos) << error;
    text.erase(text.rfind("[slot"));
    EXPECT_TRUE(parse_station_file(text, error)) << error;
}

}  // namespace
}  // namespace tapsmith::cli
