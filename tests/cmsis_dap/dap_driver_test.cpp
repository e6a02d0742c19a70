// The CMSIS-DAP driver over the stand-in probe, in the test process: both USB interfaces and
// several packet sizes and counts give the chain's bits back; packets are filled and never
// exceed the probe's size or count; work waits for a flush; TCK, TRST and the disconnect reach
// the probe; Port N and the configuration choose the probe; every fault has its own message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dap_config.hpp"
#include "dap_link.hpp"
#include "engine_fixture.hpp"

namespace tapsmith::cmsis_dap::testing {
namespace {

struct Shape {
    const char* name;
    bool bulk;
    std::uint16_t packet_size;
    std::uint8_t packet_count;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class DapShapes : public EngineFixture, public ::testing::WithParamInterface<Shape> {};

TEST_P(DapShapes, give_the_chains_bits_back_within_the_probes_packets) {
    const Shape& shape = GetParam();
    for (ProbeInfo& p : options.probes) p.bulk = shape.bulk;
    options.probe.packet_size = shape.packet_size;
    options.probe.packet_count = shape.packet_count;
    connect();
    ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(counters().opened_bulk, shape.bulk ? 1u : 0u);
    EXPECT_EQ(counters().opened_hid, shape.bulk ? 0u : 1u);
    driver.state_move(reset_code);
    EXPECT_EQ(dr(64, 0), default_idcodes);
    // BYPASS on both: the bits come back two cycles late, over many packets for a long scan.
    bypass_all();
    for (const std::uint32_t count : {1u, 7u, 65u, 10240u}) {
        Bits out(count / 8 + 1, 0);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0x5A ^ (i * 29));
        Bits in(out.size(), 0);
        driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
        bool same = true;
        for (std::uint32_t i = 2; i < count; ++i)
            same = same && ((in[i / 8] >> (i % 8) & 1) == (out[(i - 2) / 8] >> ((i - 2) % 8) & 1));
        EXPECT_TRUE(same) << count;
    }
    EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(complaint(), "");
    EXPECT_LE(counters().max_in_flight, shape.packet_count);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, DapShapes,
                         ::testing::Values(Shape{"bulk_1024_4", true, 1024, 4}, Shape{"bulk_64_1", true, 64, 1},
                                           Shape{"bulk_512_255", true, 512, 255}, Shape{"hid_64_1", false, 64, 1},
                                           Shape{"hid_64_4", false, 64, 4}, Shape{"hid_1024_2", false, 1024, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The link alone, on the stand-in's bulk interface.
struct BareLink {
    explicit BareLink(const EngineOptions& options) : usb(options) {
        std::vector<ProbeInfo> found;
        std::string problem;
        usb.list(found, problem);
        link = std::make_unique<DapLink>(usb.open(0, true, problem), "probe");
        link->start();
    }
    EngineUsb usb;
    std::unique_ptr<DapLink> link;
};

TEST(DapLinkHolding, work_waits_for_a_flush_and_full_packets_go_out_with_the_count_in_flight) {
    EngineOptions options;
    BareLink bare(options);
    const EngineCounters& c = options.state->counters;
    ASSERT_FALSE(bare.link->lost()) << bare.link->problem();
    const auto writes = c.writes;
    bare.link->idle(100, false);
    EXPECT_EQ(c.writes, writes);
    bare.link->set_trst(false);
    EXPECT_EQ(c.writes, writes + 2);  // the idle clocks go out before the pin
    bare.link->idle(100, false);
    EXPECT_EQ(c.writes, writes + 2);
    ASSERT_TRUE(bare.link->flush());
    EXPECT_EQ(c.writes, writes + 3);
    EXPECT_EQ(c.reads, c.writes);
    // A packet of 1024 bytes holds 113 sequences of 64 cycles (a byte of info and 8 of TDI
    // each) and one of 32 in the 5 bytes left. Ten packets' worth: nine go out at once, with
    // the packet count of them in flight; the tenth waits for more work or the flush.
    const std::uint32_t per_packet = 113 * 64 + 32;
    bare.link->idle(10 * per_packet, false);
    EXPECT_EQ(c.writes, writes + 3 + 9);
    EXPECT_EQ(c.max_in_flight, 4u);
    EXPECT_EQ(c.reads, c.writes - 4);
    ASSERT_TRUE(bare.link->flush());
    EXPECT_EQ(c.writes, writes + 3 + 10);
    EXPECT_EQ(c.reads, c.writes);
    EXPECT_EQ(c.probe.cycles, 200u + 10 * per_packet);
    EXPECT_EQ(options.state->complaint, "");
}

TEST(DapLinkHolding, answers_due_stay_within_32_kib_whatever_the_packet_count) {
    EngineOptions options;
    options.probe.packet_size = 8192;
    options.probe.packet_count = 255;
    BareLink bare(options);
    const std::uint32_t bits = 1000000;
    Bits out(bits / 8, 0x96), in(bits / 8, 0);
    bare.link->shift_tdi(bits, out.data(), in.data(), false, false);
    ASSERT_TRUE(bare.link->flush()) << bare.link->problem();
    // A packet holds at most 255 sequences: answers of 2 + 255 * 8 bytes, 16 of them within
    // 32 KiB. Without captures the count is the bound.
    EXPECT_EQ(options.state->counters.max_in_flight, 32768u / (2 + 255 * 8));
    bare.link->idle(300 * 900 * 64, false);
    ASSERT_TRUE(bare.link->flush());
    EXPECT_EQ(options.state->counters.max_in_flight, 255u);
    EXPECT_EQ(options.state->complaint, "");
}

TEST_F(EngineFixture, a_long_scan_fills_each_packet) {
    connect();
    driver.state_move(idle_code);
    const std::uint32_t bits = 10240;
    Bits out(bits / 8, 0x3c);
    const auto writes = counters().writes;
    const std::uint32_t pieces = 20;
    driver.state_move(4);  // Shift-DR
    for (std::uint32_t i = 0; i < pieces; ++i) driver.scan_only(bits, out.data(), nullptr);
    // 1024 bytes: the header, 113 sequences of 64 cycles and one of 32.
    const std::uint32_t per_packet = 113 * 64 + 32;
    EXPECT_LE(counters().writes - writes, (pieces * bits + per_packet - 1) / per_packet + pieces);
    EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
}

TEST_F(EngineFixture, tck_is_asked_of_the_probe_as_the_fastest_it_may_make) {
    connect(0, 1);  // "6 Mhz."
    EXPECT_EQ(counters().probe.clock_hz, 6000000u);
    driver.jtag_set_frequency(850000);
    EXPECT_EQ(counters().probe.clock_hz, 850000u);
    driver.jtag_speed(8);  // "1 Khz."
    EXPECT_EQ(counters().probe.clock_hz, 1000u);
    EXPECT_EQ(counters().probe.connected_port, 2u);
}

TEST_F(EngineFixture, trst_pulls_ntrst_low_and_unload_disconnects) {
    connect();
    driver.jtag_trst(1);
    EXPECT_EQ(dr(64, 0), ~std::uint64_t{0});
    driver.jtag_trst(0);
    driver.state_move(reset_code);
    EXPECT_EQ(dr(64, 0), default_idcodes);
    driver.jtag_unload();
    EXPECT_EQ(counters().probe.disconnects, 1u);
    EXPECT_EQ(counters().probe.connected_port, 0u);
    EXPECT_EQ(counters().closes, 1u);
}

TEST_F(EngineFixture, port_n_counts_probes_in_bus_and_address_order_preferring_v2) {
    options.probes = {
        {0xc251, 0xf001, 1, 9, "1-4.10", "LPC-Link2 CMSIS-DAP", "B", true, true},
        {0x2e8a, 0x000c, 1, 5, "1-4.2", "Debugprobe on Pico (CMSIS-DAP)", "A", true, true},
        {0x0d28, 0x0204, 2, 3, "2-1", "DAPLink CMSIS-DAP", "C", false, true},
        {0x1234, 0x5678, 1, 2, "1-1", "Keyboard", "", false, false},
    };
    const struct {
        std::uint8_t port;
        std::size_t entry;
        bool bulk;
    } cases[] = {{0, 1, true}, {1, 0, true}, {2, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.port));
        const auto bulk = counters().opened_bulk;
        connect(c.port);
        EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
        EXPECT_EQ(counters().last_opened, c.entry);
        EXPECT_EQ(counters().opened_bulk, bulk + (c.bulk ? 1 : 0));
    }
    connect(3);
    EXPECT_EQ(driver.jtag_io_error(), 1u);
    EXPECT_EQ(message(), "cmsis-dap: no CMSIS-DAP probe #3 found (3 matching connected)");
}

TEST_F(EngineFixture, the_configuration_narrows_the_choice_by_serial_vid_pid_or_usb_path) {
    options.probes = {
        {0xc251, 0xf001, 1, 9, "1-4.1", "LPC-Link2 CMSIS-DAP", "B", true, false},
        {0x2e8a, 0x000c, 1, 5, "1-4.2", "Debugprobe on Pico (CMSIS-DAP)", "A", true, false},
        {0x2e8a, 0x000c, 1, 6, "1-4.3", "Debugprobe on Pico (CMSIS-DAP)", "C", true, false},
    };
    const struct {
        const char* lines;
        std::size_t entry;
    } cases[] = {{"serial = C\n", 2},
                 {"vid_pid = 2E8A:000c\n", 1},
                 {"usb_path = 1-4.1\n", 0},
                 {"vid_pid = 2e8a:000c\nusb_path = 1-4.3\n", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        tapsmith::testing::ScopedEnv file("TAPSMITH_CMSIS_DAP", folder.write("narrow.conf", c.lines));
        connect(0);
        EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
        EXPECT_EQ(counters().last_opened, c.entry);
    }
    tapsmith::testing::ScopedEnv file("TAPSMITH_CMSIS_DAP", folder.write("none.conf", "serial = Z\n"));
    connect(0);
    EXPECT_EQ(message(), "cmsis-dap: no CMSIS-DAP probe #0 found (0 matching connected, as " +
                             folder.file("none.conf") + " describes)");
}

// tapsmith-cli --adapter-serial and --usb-path (a station's slot) reach the driver through the
// environment, over the configuration file.
TEST_F(EngineFixture, the_adapter_choice_of_the_environment_narrows_the_probes) {
    options.probes = {
        {0x2e8a, 0x000c, 1, 5, "1-4.2", "Debugprobe on Pico (CMSIS-DAP)", "A", true, false},
        {0x2e8a, 0x000c, 1, 6, "1-4.3", "Debugprobe on Pico (CMSIS-DAP)", "C", true, false},
    };
    const struct {
        const char* serial;
        const char* usb_path;
        std::size_t entry;
        const char* refusal;  // empty: connected
    } cases[] = {
        {"C", "", 1, ""},
        {"", "1-4.2", 0, ""},
        {"Z", "", 0, " describes, serial Z)"},
        {"", "1-4.9", 0, " describes, at USB port 1-4.9)"},
    };
    tapsmith::testing::ScopedEnv file("TAPSMITH_CMSIS_DAP", folder.write("first.conf", "serial = A\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + c.usb_path);
        const tapsmith::testing::ScopedEnv serial("TAPSMITH_ADAPTER_SERIAL", c.serial);
        const tapsmith::testing::ScopedEnv path("TAPSMITH_ADAPTER_USB_PATH", c.usb_path);
        connect(0);
        if (*c.refusal == '\0') {
            EXPECT_EQ(driver.jtag_io_error(), 0u) << message();
            EXPECT_EQ(counters().last_opened, c.entry);
        } else {
            EXPECT_EQ(driver.jtag_io_error(), 1u);
            EXPECT_NE(message().find(c.refusal), std::string::npos) << message();
        }
    }
}

TEST_F(EngineFixture, a_faulty_configuration_line_refuses_the_connection_naming_it) {
    const struct {
        const char* lines;
        const char* what;
    } cases[] = {
        {"vid_pid = c251\n", "line 1: vid_pid is VID:PID in hexadecimal, e.g. 0403:6010"},
        {"\nusb_path = 1-\n", "line 2: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2"},
        {"usb_path = 1.4\n", "line 1: usb_path is BUS-PORT[.PORT...] as Linux names the device in sysfs, e.g. 1-4.2"},
        {"serial =\n", "line 1: serial needs a text"},
        {"interface = A\n", "line 1: unknown key \"interface\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string path = folder.write("bad.conf", c.lines);
        tapsmith::testing::ScopedEnv file("TAPSMITH_CMSIS_DAP", path);
        connect();
        EXPECT_EQ(driver.jtag_io_error(), 1u);
        EXPECT_EQ(message(), "cmsis-dap: " + path + " " + c.what);
    }
}

// Each fault of the probe, met by a connection and one capturing scan, gives its own message.
TEST_F(EngineFixture, every_fault_of_the_probe_is_its_own_message_and_the_link_stays_lost) {
    const std::string probe = "cmsis-dap: LPC-Link2 CMSIS-DAP c251:f001 #0 (v2, USB 1-4.2): ";
    const struct {
        const char* name;
        void (*set)(EngineOptions&);
        const char* message;
    } cases[] = {
        {"SWD only", [](EngineOptions& o) { o.probe.capabilities = 0x01; }, "the probe has no JTAG (SWD only)"},
        {"no capabilities", [](EngineOptions& o) { o.probe.capabilities = 0x00; },
         "the probe has no JTAG (its capabilities are 0x00)"},
        {"small packets", [](EngineOptions& o) { o.probe.packet_size = 32; },
         "the probe gives a packet size of 32 bytes, below the 64 of the smallest"},
        {"unknown sequence", [](EngineOptions& o) { o.probe.unknown_commands = {0x14}; },
         "the probe does not know DAP_JTAG_Sequence (command 0x14): it answered 0xFF"},
        {"unknown clock", [](EngineOptions& o) { o.probe.unknown_commands = {0x11}; },
         "the probe does not know DAP_SWJ_Clock (command 0x11): it answered 0xFF"},
        {"unknown info", [](EngineOptions& o) { o.probe.unknown_commands = {0x00}; },
         "the probe does not know DAP_Info (command 0x00): it answered 0xFF"},
        {"DAP_ERROR", [](EngineOptions& o) { o.probe.fault = "error", o.probe.fault_after_sequences = 1; },
         "DAP_JTAG_Sequence answered DAP_ERROR"},
        {"short", [](EngineOptions& o) { o.probe.fault = "short", o.probe.fault_after_sequences = 1; },
         "a short answer to DAP_JTAG_Sequence: 10 bytes where 11 are due"},
        {"garbled", [](EngineOptions& o) { o.probe.fault = "garbled", o.probe.fault_after_sequences = 1; },
         "a malformed answer to DAP_JTAG_Sequence: it starts with 0x12, not 0x14"},
        {"unplugged", [](EngineOptions& o) { o.unplug_after_writes = 6; },
         "USB error while writing: LIBUSB_ERROR_NO_DEVICE"},
        {"silent", [](EngineOptions& o) { o.silent = true; }, "no answer within 5000 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options = EngineOptions{};
        c.set(options);
        connect();
        // The reset goes out as a packet of its own, the capture as the next.
        driver.state_move(reset_code);
        driver.jtag_flush();
        dr(64, 0);
        EXPECT_EQ(driver.jtag_io_error(), 1u);
        EXPECT_EQ(message(), probe + c.message);
        dr(64, 0);
        EXPECT_EQ(driver.jtag_io_error(), 1u);
        EXPECT_EQ(message(), probe + c.message);
        EXPECT_EQ(complaint(), "");
    }
}

}  // namespace
}  // namespace tapsmith::cmsis_dap::testing
