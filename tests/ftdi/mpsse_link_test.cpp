// The FTDI driver over the MPSSE engine: the set-up, TCK, captures handed back a few bytes at a
// time, how many USB writes and bytes each call costs, the chip's buffer never overrun, TRST on
// its pin, and one clear message for each failure.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "mpsse_link.hpp"

namespace tapsmith::ftdi::testing {
namespace {

TEST(TckDivisor, is_rounded_so_that_tck_is_never_faster_than_asked) {
    const struct {
        std::uint32_t hz;
        std::uint16_t divisor;
        std::uint32_t made;
    } cases[] = {
        {30000000, 0, 30000000}, {6000000, 4, 6000000}, {850000, 35, 833333},
        {1000000, 29, 1000000},  {1000, 29999, 1000},   {999999, 30, 967741},
        {458, 65502, 457},       {100, 65535, 457},  // the slowest it makes       {60000000, 0, 30000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        const Divisor d = divisor_for(c.hz);
        EXPECT_EQ(d.value, c.divisor);
        EXPECT_EQ(d.hz, c.made);
    }
}

using FtdiEngine = EngineFixture;

TEST_F(FtdiEngine, sets_up_mpsse_on_the_rows_interface_with_the_speed_codes_tck) {
    connect(0, 7);  // "850 Khz."
    ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_FALSE(engine().divide_by_5());
    EXPECT_FALSE(engine().adaptive());
    EXPECT_FALSE(engine().three_phase());
    EXPECT_FALSE(engine().loopback());
    EXPECT_EQ(engine().interface(), 1);  // the Tigard's JTAG is on interface B
    EXPECT_EQ(engine().counters().divisor, 35);
    driver.jtag_set_frequency(2000000);
    EXPECT_EQ(engine().counters().divisor, 14);
}

TEST_F(FtdiEngine, reads_idcodes_with_reads_handed_back_one_byte_at_a_time) {
    options.read_chunk = 1;
    connect();
    driver.state_move(reset_code);
    EXPECT_EQ(dr(64, 0), 0x1A5E5A01'0C0FFEE1u);
    // BYPASS on both: the bits come back two cycles late, the last one through the TMS command.
    Bits ir = bits_of(0x1fff, 13);
    driver.scan_out(scan_ir, 13, ir.data(), idle_code);
    EXPECT_EQ(dr(19, 0x5A5A5), 0x5A5A5u << 2 & 0x7ffff);
    EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
}

TEST_F(FtdiEngine, a_capturing_call_is_one_write_with_one_send_immediate) {
    connect();
    driver.state_move(idle_code);
    for (const std::uint32_t count : {1u, 7u, 8u, 33u, 10240u}) {
        SCOPED_TRACE(count);
        const EngineCounters before = engine().counters();
        Bits out(count / 8 + 1, 0xa5);
        Bits in(out.size(), 0);
        driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
        EXPECT_EQ(engine().counters().writes - before.writes, 1u);
        EXPECT_EQ(engine().counters().send_immediates - before.send_immediates, 1u);
    }
    // A call that captures nothing asks for nothing back, and is held until a flush: then one
    // write carries it, with one byte read back that says the chip has carried it out.
    const EngineCounters before = engine().counters();
    Bits out(1280, 0xa5);
    driver.scan_out(scan_dr, 10240, out.data(), idle_code);
    EXPECT_EQ(engine().counters().writes, before.writes);
    EXPECT_EQ(engine().counters().cycles, before.cycles);
    driver.jtag_flush();
    EXPECT_EQ(engine().counters().writes - before.writes, 1u);
    EXPECT_EQ(engine().counters().send_immediates - before.send_immediates, 1u);
    EXPECT_EQ(engine().counters().bytes_to_host - before.bytes_to_host, 1u);
    // Nothing held, nothing to confirm: a second flush costs nothing.
    driver.jtag_flush();
    EXPECT_EQ(engine().counters().writes - before.writes, 1u);
}

// Calls that capture nothing are held, across entry points, until a capture needs them: the
// short statements of a file before a verify reach the chip in the verify's one write.
TEST_F(FtdiEngine, work_is_held_until_a_capture_and_goes_out_with_it) {
    connect();
    driver.state_move(reset_code);
    const EngineCounters before = engine().counters();
    Bits ir = bits_of(0x1fff, 13);
    for (int i = 0; i < 50; ++i) {
        driver.scan_out(scan_ir, 13, ir.data(), idle_code);
        driver.scan_only(10, nullptr, nullptr);
        driver.state_move(idle_code);
    }
    EXPECT_EQ(engine().counters().writes, before.writes);
    EXPECT_EQ(dr(19, 0x5A5A5), 0x5A5A5u << 2 & 0x7ffff);  // both devices in BYPASS
    EXPECT_EQ(engine().counters().writes - before.writes, 1u);
    EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(engine().counters().writes - before.writes, 1u);
}

TEST_F(FtdiEngine, a_long_scan_costs_few_bytes_beyond_its_data) {
    connect();
    driver.state_move(idle_code);
    const EngineCounters before = engine().counters();
    Bits out(1280, 0x3c);
    driver.scan_only(0, nullptr, nullptr);
    driver.state_move(4);  // Shift-DR
    for (int piece = 0; piece < 100; ++piece) driver.scan_only(10240, out.data(), nullptr);
    driver.scan_out(2, 10240, out.data(), idle_code);
    const double written = static_cast<double>(engine().counters().bytes_written - before.bytes_written);
    EXPECT_LE(written / (101 * 1280.0), 1.01);
    EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
}

// Captures larger than the chip's buffer towards the host: on an FT232H (1 KiB) and an FT2232H
// (4 KiB) the reads come between the writes, the chip never stalls and every bit comes back.
TEST_F(FtdiEngine, captures_larger_than_the_chips_buffer_never_stall_it) {
    for (const usb::FtdiChip chip : {usb::FtdiChip::Ft232h, usb::FtdiChip::Ft2232h}) {
        options.chip = chip;
        options.devices = {{0x0403, chip == usb::FtdiChip::Ft232h ? std::uint16_t{0x6014} : std::uint16_t{0x6010}, 1, 2,
                            "", "", "1-2"}};
        connect();
        Bits ir = bits_of(0x1fff, 13);
        driver.scan_out(scan_ir, 13, ir.data(), idle_code);
        // 9000 bytes through the two bypass bits: what was sent, two bits later.
        constexpr std::uint32_t count = 9000 * 8;
        Bits out(count / 8);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 37 + 11);
        Bits in(out.size(), 0);
        driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
        ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
        EXPECT_EQ(engine().complaint(), "");
        bool same = true;
        for (std::uint32_t i = 2; i < count; ++i)
            same = same && ((in[i / 8] >> (i % 8) & 1) == (out[(i - 2) / 8] >> ((i - 2) % 8) & 1));
        EXPECT_TRUE(same);
    }
}

TEST_F(FtdiEngine, trst_is_driven_on_the_layouts_pin) {
    connect();
    driver.jtag_trst(1);
    EXPECT_EQ(dr(64, 0), ~std::uint64_t{0});
    driver.jtag_trst(0);
    driver.state_move(reset_code);
    EXPECT_EQ(dr(64, 0), 0x1A5E5A01'0C0FFEE1u);
}

TEST_F(FtdiEngine, unload_closes_the_device) {
    connect();
    EXPECT_TRUE(engine().is_open());
    EXPECT_EQ(*options.closes, 0u);
    driver.jtag_unload();
    EXPECT_EQ(*options.closes, 1u);
    EXPECT_EQ(driver.jtag_io_error(), 1u);
}

// Each failure: jtag_io_error answers 1, and the message says what went wrong.
TEST_F(FtdiEngine, every_failure_is_one_clear_message) {
    const struct {
        const char* name;
        void (*set)(EngineOptions&);
        std::uint8_t port;
        const char* message;
    } cases[] = {
        {"no such port", [](EngineOptions&) {}, 1,
         "ftdi: no device 0403:6010, 0403:6011, 0403:6014, 15ba:002a, 15ba:002b #1 found (1 matching connected)"},
        {"an FT2232D", [](EngineOptions& o) { o.chip = usb::FtdiChip::Other; }, 0,
         "MPSSE JTAG needs an FT2232H, FT4232H or FT232H"},
        {"an H-type command refused", [](EngineOptions& o) { o.knows_h_commands = false; }, 0,
         "does not know the MPSSE command 0x8A"},
        {"the cable pulled", [](EngineOptions& o) { o.unplug_after_writes = 2; }, 0,
         "USB error while writing: usb bulk write failed"},
        {"a silent chip", [](EngineOptions& o) { o.silent = true; }, 0,
         "no answer from the chip within 2000 ms (0 of 2 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options = EngineOptions{};
        c.set(options);
        connect(c.port);
        driver.state_move(reset_code);
        dr(64, 0);
        EXPECT_EQ(driver.jtag_io_error(), 1u);
        EXPECT_NE(message().find(c.message), std::string::npos) << message();
    }
}

TEST_F(FtdiEngine, a_faulty_configuration_file_refuses_the_connection_naming_its_line) {
    const std::string conf = folder.write("ftdi.conf", "# mine\ninterface = E\n");
    connect();
    EXPECT_EQ(driver.jtag_io_error(), 1u);
    EXPECT_EQ(message(), "ftdi: " + conf + " line 2: interface is A, B, C or D");
    EXPECT_EQ(engine_, nullptr);  // no device was even looked for
}

// tapsmith-cli --adapter-serial and --usb-path (a station's slot) reach the driver through the
// environment, over the configuration file.
TEST_F(FtdiEngine, the_adapter_choice_of_the_environment_narrows_the_devices) {
    options.devices[0].path = "1-4.2";
    const struct {
        const char* serial;
        const char* usb_path;
        const char* refusal;  // empty: connected
    } cases[] = {
        {"", "1-4.2", ""},
        {"TG1", "", ""},
        {"", "1-4.1", "(0 matching connected, at USB port 1-4.1)"},
        {"TG2", "", "(0 matching connected, serial TG2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + c.usb_path);
        const tapsmith::testing::ScopedEnv serial("TAPSMITH_ADAPTER_SERIAL", c.serial);
        const tapsmith::testing::ScopedEnv path("TAPSMITH_ADAPTER_USB_PATH", c.usb_path);
        connect();
        if (*c.refusal == '\0') {
            EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
        } else {
            EXPECT_EQ(driver.jtag_io_error(), 1u);
            EXPECT_NE(message().find(c.refusal), std::string::npos) << message();
        }
        driver.jtag_unload();
    }
}

}  // namespace
}  // namespace tapsmith::ftdi::testing
