// The USB-Blaster driver over its engine: how TCK is made, which bytes go in byte-shift and
// which in bit-bang mode, captures handed back a few bytes at a time and never more waiting in
// the cable than it holds, what each call costs on the USB, the choice of the cable by Port,
// serial and port path, the configuration file, and one clear message for each failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blaster_engine.hpp"
#include "blaster_link.hpp"
#include "engines/driver_fixture.hpp"
#include "usbblaster_driver.hpp"

namespace tapsmith::usbblaster::testing {
namespace {

using namespace tapsmith::testing::driver_test_words;

// Adapter state codes and scan kinds of driver_library.h.
constexpr std::uint8_t shift_dr_code = 4;
constexpr std::uint8_t scan_on = 2;
constexpr std::uint64_t idcodes = default_idcodes;

class BlasterEngine : public tapsmith::testing::DriverFixture<UsbBlasterDriver, EngineUsb, EngineOptions> {
protected:
    BlasterEngine() : DriverFixture("TAPSMITH_USBBLASTER", "usbblaster.conf", 0) {}
    // Sends what the link holds: a driver on the kit holds work until a capture or jtag_flush.
    void send() {
        driver.jtag_flush();
        ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
    }
};

TEST(BlasterClocking, tck_is_never_faster_than_asked) {
    const struct {
        std::uint32_t hz;
        bool byte_shift;
        std::uint32_t half_period_bytes;
        std::uint32_t made;
    } cases[] = {
        {24000000, true, 1, 6000000}, {6000000, true, 1, 6000000}, {5999999, false, 1, 500000},
        {500000, false, 1, 500000},   {499999, false, 2, 250000},  {250000, false, 2, 250000},
        {100000, false, 5, 100000},   {99999, false, 6, 83333},    {1000, false, 500, 1000},
        {999, false, 500, 1000},  // the slowest it makes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        const Clocking k = clocking_for(c.hz);
        EXPECT_EQ(k.byte_shift, c.byte_shift);
        EXPECT_EQ(k.half_period_bytes, c.half_period_bytes);
        EXPECT_EQ(k.hz, c.made);
    }
}

TEST_F(BlasterEngine, reads_idcodes_in_both_modes_with_reads_handed_back_one_byte_at_a_time) {
    options.read_chunk = 1;
    for (const std::uint32_t hz : {6000000u, 1000u}) {
        SCOPED_TRACE(hz);
        connect();
        driver.jtag_set_frequency(hz);
        driver.state_move(reset_code);
        EXPECT_EQ(dr(64, 0), idcodes);
        // BYPASS on both: the bits come back two cycles late, the last one in bit-bang mode.
        bypass_all();
        EXPECT_EQ(dr(19, 0x5A5A5), 0x5A5A5u << 2 & 0x7ffff);
        EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
        EXPECT_EQ(engine().complaint(), "");
        EXPECT_EQ(engine().counters().latency_ms, 2);
        EXPECT_TRUE(engine().counters().purged);
    }
}

// In byte-shift mode the whole bytes of a shift are byte-shifted and the rest bit-banged: the
// bits left over and the exit bit. Below byte-shift's TCK every cycle is bit-banged, with
// 2 * half_period_bytes bytes a cycle.
TEST_F(BlasterEngine, whole_bytes_go_in_byte_shift_mode_and_the_rest_in_bit_bang_mode) {
    connect();
    driver.state_move(shift_dr_code);
    send();
    const struct {
        std::uint32_t count;
        bool leaves;
        std::uint64_t shift_bytes;
        std::uint64_t bit_bang;
    } cases[] = {
        {8, false, 1, 0}, {8, true, 0, 8}, {9, true, 1, 1}, {21, false, 2, 5}, {64, true, 7, 8}, {65, true, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.leaves ? " leaving" : " staying"));
        const EngineCounters before = engine().counters();
        Bits out(c.count / 8 + 1, 0x96);
        if (c.leaves) driver.scan_out(scan_on, static_cast<std::uint16_t>(c.count), out.data(), shift_dr_code);
        else driver.scan_only(static_cast<std::uint16_t>(c.count), out.data(), nullptr);
        send();
        const EngineCounters after = engine().counters();
        EXPECT_EQ(after.shift_bytes - before.shift_bytes, c.shift_bytes);
        // Leaving: the moves back to Shift-DR (Exit1, Pause, Exit2, Shift) are bit-banged too.
        EXPECT_EQ(after.bit_bang_cycles - before.bit_bang_cycles, c.bit_bang + (c.leaves ? 3 : 0));
        EXPECT_FALSE(engine().tck()) << "TCK rests low once the work is sent";
    }
    driver.jtag_set_frequency(100000);
    const EngineCounters before = engine().counters();
    Bits out(8, 0x96);
    driver.scan_only(64, out.data(), nullptr);
    send();
    EXPECT_EQ(engine().counters().shift_bytes, before.shift_bytes);
    EXPECT_EQ(engine().counters().bit_bang_cycles - before.bit_bang_cycles, 64u);
    EXPECT_EQ(engine().counters().bytes_written - before.bytes_written, 64u * 2 * 5 + 1);  // and TCK down
    EXPECT_EQ(engine().complaint(), "");
}

TEST_F(BlasterEngine, a_long_scan_costs_at_most_five_percent_beyond_its_data) {
    connect();
    driver.state_move(shift_dr_code);
    Bits out(1280, 0x3c);
    const EngineCounters before = engine().counters();
    for (int piece = 0; piece < 100; ++piece) driver.scan_only(10240, out.data(), nullptr);
    driver.scan_out(scan_on, 10240, out.data(), idle_code);
    send();
    const double written = static_cast<double>(engine().counters().bytes_written - before.bytes_written);
    EXPECT_LE(written / (101 * 1280.0), 1.05);
    EXPECT_EQ(engine().complaint(), "");  // no byte-shift command crossed a USB packet
}

TEST_F(BlasterEngine, only_captures_read_and_never_more_than_the_cable_holds) {
    connect();
    bypass_all();
    // 9000 bytes through the two bypass bits: what was sent, two bits later.
    constexpr std::uint32_t count = 9000 * 8;
    Bits out(count / 8);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 37 + 11);
    Bits in(out.size(), 0);
    driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
    ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(engine().complaint(), "");
    EXPECT_LE(engine().counters().most_waiting, BlasterLink::max_waiting_tdo);
    bool same = true;
    for (std::uint32_t i = 2; i < count; ++i)
        same = same && ((in[i / 8] >> (i % 8) & 1) == (out[(i - 2) / 8] >> ((i - 2) % 8) & 1));
    EXPECT_TRUE(same);
    // A call that captures nothing asks for nothing back, and is one write.
    const EngineCounters before = engine().counters();
    driver.scan_out(scan_dr, 10240, out.data(), idle_code);
    send();
    EXPECT_EQ(engine().counters().bytes_to_host, before.bytes_to_host);
    EXPECT_EQ(engine().counters().writes - before.writes, 1u);
}

TEST_F(BlasterEngine, a_short_capture_is_one_round_trip) {
    connect();
    driver.state_move(idle_code);
    send();
    // Up to 448 bits: 55 byte-shifted bytes, 7 bits and the exit bit fill the 63 bytes the
    // cable may hold.
    for (const std::uint32_t count : {1u, 7u, 8u, 33u, 448u}) {
        SCOPED_TRACE(count);
        const EngineCounters before = engine().counters();
        Bits out(count / 8 + 1, 0xa5);
        Bits in(out.size(), 0);
        driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
        EXPECT_EQ(engine().counters().writes - before.writes, 1u);
    }
}

TEST_F(BlasterEngine, trst_is_five_tms_ones) {
    connect();
    bypass_all();
    driver.jtag_trst(1);
    driver.jtag_trst(0);
    driver.state_move(idle_code);
    EXPECT_EQ(dr(64, 0), idcodes);
}

TEST_F(BlasterEngine, unload_turns_the_outputs_off_and_closes_the_cable) {
    connect();
    driver.state_move(idle_code);
    send();
    EXPECT_TRUE(engine().outputs_on());
    EXPECT_EQ(options.end->closes, 0u);
    driver.jtag_unload();
    EXPECT_EQ(options.end->closes, 1u);
    EXPECT_FALSE(options.end->outputs_on);
    EXPECT_EQ(driver.jtag_io_error(), 1u);
}

// Port N counts the cables in bus and address order, whatever order the bus lists them in; the
// configuration narrows them by VID:PID, serial number or port path. A lone cable is taken
// without asking where it is.
TEST_F(BlasterEngine, port_n_counts_cables_in_bus_and_address_order) {
    const std::vector<usb::UsbDevice> cables = {
        {0x09fb, 0x6001, 2, 3, "USB-Blaster", "A", "2-1"},
        {0x09fb, 0x6001, 1, 9, "USB-Blaster", "B", "1-4.2"},
        {0x09fb, 0x6002, 1, 5, "USB-Blaster", "C", "1-3"},
        {0x1234, 0x5678, 1, 2, "my cable", "D", "1-2"},
    };
    const struct {
        const char* conf;
        std::uint8_t port;
        const char* serial;  // of the cable taken; null: none
    } cases[] = {
        {"", 0, "C"},
        {"", 1, "B"},
        {"", 2, "A"},
        {"", 3, nullptr},
        {"serial = A\n", 0, "A"},
        {"usb_path = 1-4.2\n", 0, "B"},
        {"usb_path = 1-4\n", 0, nullptr},
        {"vid_pid = 1234:5678\n", 0, "D"},
        {"vid_pid = 09fb:6001\n", 1, "A"},
    };
    options.devices = cables;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.conf) + " port " + std::to_string(c.port));
        folder.write("usbblaster.conf", c.conf);
        connect(c.port);
        if (c.serial == nullptr) {
            EXPECT_EQ(driver.jtag_io_error(), 1u);
            continue;
        }
        ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
        EXPECT_EQ(engine().opened().serial, c.serial);
    }
    options.devices = {cables[0]};
    folder.write("usbblaster.conf", "");
    connect(0);
    EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(engine().counters().locates, 0u);
}

TEST(UsbBlasterConfig, reads_its_keys_and_names_the_line_at_fault) {
    usb::UsbSelection s;
    std::string error;
    ASSERT_TRUE(parse_usbblaster_config(
        "# the bench's cable\nvid_pid = 09FB:6010\nserial = 91d28408\nusb_path = 3-1.4.2\n", "u.conf", s, error))
        << error;
    EXPECT_EQ(s.id, (usb::UsbId{0x09fb, 0x6010}));
    EXPECT_EQ(s.serial, "91d28408");
    EXPECT_EQ(s.usb_path, "3-1.4.2");
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"vid_pid = 09fb\n", "u line 1: vid_pid is VID:PID in hexadecimal, e.g. 0403:6010"},
        {"serial =\n", "u line 1: serial needs a text"},
        {"\nusb_path = 1-\n",
         "u line 2: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2"},
        {"usb_path = 1-04\n",
         "u line 1: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2"},
        {"usb_path = 1-1.2.3.4.5.6.7.8\n",
         "u line 1: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2"},
        {"usb_path = usb1\n",
         "u line 1: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2"},
        {"interface = A\n", "u line 1: unknown key \"interface\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse_usbblaster_config(c.text, "u", s, error));
        EXPECT_EQ(error, c.error);
    }
}

// Each failure: jtag_io_error answers 1, and the message says what went wrong.
TEST_F(BlasterEngine, every_failure_is_one_clear_message) {
    const struct {
        const char* name;
        void (*set)(EngineOptions&);
        std::uint8_t port;
        const char* message;
    } cases[] = {
        {"no such port", [](EngineOptions&) {}, 1,
         "usb-blaster: no device 09fb:6001 #1 found (1 matching connected, 09fb:6002 and 09fb:6003 included)"},
        {"no cable", [](EngineOptions& o) { o.devices.clear(); }, 0, "usb-blaster: no device 09fb:6001 #0 found"},
        {"held by another driver", [](EngineOptions& o) { o.busy = true; }, 0,
         "usb-blaster: cannot claim USB-Blaster 09fb:6001 #0: another driver or program holds it, or this user may "
         "not open it (the udev rule 70-tapsmith.rules gives the logged-in user access): unable to claim usb device"},
        {"the cable pulled", [](EngineOptions& o) { o.unplug_after_writes = 1; }, 0,
         "usb-blaster: USB-Blaster 09fb:6001 #0: USB error while writing: usb bulk write failed"},
        {"a silent cable", [](EngineOptions& o) { o.silent = true; }, 0,
         "usb-blaster: USB-Blaster 09fb:6001 #0: no answer from the cable within 2000 ms (0 of 15 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options = EngineOptions{};
        c.set(options);
        connect(c.port);
        driver.state_move(reset_code);
        driver.jtag_flush();  // the first write
        driver.state_move(idle_code);
        dr(64, 0);
        EXPECT_EQ(driver.jtag_io_error(), 1u);
        EXPECT_EQ(message().rfind(c.message, 0), 0u) << message();
    }
}

TEST_F(BlasterEngine, a_faulty_configuration_file_refuses_the_connection_naming_its_line) {
    const std::string conf = folder.write("usbblaster.conf", "# mine\nusb_path = 1.4\n");
    connect();
    EXPECT_EQ(driver.jtag_io_error(), 1u);
    EXPECT_EQ(message(), "usb-blaster: " + conf +
                             " line 2: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2");
    EXPECT_EQ(engine_, nullptr);  // no cable was even looked for
}

}  // namespace
}  // namespace tapsmith::usbblaster::testing
