// Reading simulated chains: devices and IR lengths of multi-device chains, and what detect
// says about a stuck TDO, a broken chain and an IDCODE that changes from read to read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/chain_detect.hpp"
#include "chain/idcode.hpp"
#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "sim_in_process.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::jtag {
namespace {

// The chain as detect shows it: "IDCODE/IR" per device, "none/IR" for a device without one.
std::string shape(const ChainReading& r) {
    std::string out;
    for (const DetectedDevice& d : r.devices) {
        if (!out.empty()) out += " ";
        out += (d.idcode ? idcode_hex(*d.idcode) : std::string("none")) + "/" + std::to_string(d.ir_length);
        if (d.ir_ambiguous) out += "?";
    }
    return out;
}

class ChainDetect : public ::testing::Test {
protected:
    ChainReading detect(const std::string& config, const DeviceList& list = {}) {
        const std::string conf = folder.write("sim.conf", config);
        const testing::ScopedEnv env("TAPSMITH_SIM", conf);
        testing::RecordingHost host;
        host.opts.device = run::Device::Corvex;
        jtag_io::FunctionTableLoader loader = sim::in_process_loader();
        jtag_io::Adapter adapter{host, host, loader};
        testing::FakeClock clock;
        ScanEngine engine(adapter, clock);
        EXPECT_TRUE(adapter.adapter_ensure_connected());
        ChainDetector detector;
        ChainReading r = detector.read(engine, list, "6 Mhz.");
        EXPECT_EQ(adapter.adapter_check_error(), 0u);
        return r;
    }
    testing::ScratchFolder folder;
};

struct ChainCase {
    const char* name;
    const char* config;
    const char* expected;  // shape()
};

TEST_F(ChainDetect, multi_device_chains_give_every_idcode_and_ir_length_nearest_tdo_first) {
    const ChainCase cases[] = {
        {"default", "", "0x0C0FFEE1/5 0x1A5E5A01/8"},
        {"three with a bypass-only middle",
         "device = plain ir=10 idcode=0x0150803F\ndevice = plain ir=6 idcode=none\n"
         "device = memory idcode=0x1A5E5A01\n",
         "0x0150803F/10 none/6 0x1A5E5A01/8"},
        {"bypass-only at both ends",
         "device = plain ir=3 idcode=none\ndevice = plain ir=7 idcode=0x41112043\n"
         "device = plain ir=2 idcode=none\n",
         "none/3 0x41112043/7 none/2"},
        {"one device", "device = plain ir=32 idcode=0x0362D093\n", "0x0362D093/32"},
    };
    for (const ChainCase& c : cases) {
        const ChainReading r = detect(c.config);
        EXPECT_EQ(r.fault, ChainFault::none) << c.name << ": " << r.fault_text;
        EXPECT_EQ(shape(r), c.expected) << c.name;
        EXPECT_FALSE(r.ir_ambiguous) << c.name;
    }
}

TEST_F(ChainDetect, sixteen_devices_and_their_ir_total) {
    std::string config;
    std::string expected;
    std::uint32_t total = 0;
    for (int k = 0; k < 16; ++k) {
        const int ir = 2 + k;
        config += "device = plain ir=" + std::to_string(ir) +
                  (k % 3 == 0 ? " idcode=none\n" : " idcode=" + std::to_string(0x1000001 + 2 * k) + "\n");
        total += ir;
    }
    const ChainReading r = detect(config);
    ASSERT_EQ(r.fault, ChainFault::none) << r.fault_text;
    ASSERT_EQ(r.devices.size(), 16u);
    EXPECT_EQ(r.ir_total, total);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(r.devices[k].ir_length, static_cast<std::uint32_t>(2 + k)) << k;
        EXPECT_EQ(r.devices[k].idcode.has_value(), k % 3 != 0) << k;
    }
}

TEST_F(ChainDetect, a_listed_part_gives_its_name_and_its_ir_length_settles_the_split) {
    DeviceList list;
    std::string error;
    ASSERT_TRUE(list.add_text("0x0150803F 0xFFFFFFFF 10 ATF1508AS\n", "test", error)) << error;
    const ChainReading r = detect("device = plain ir=10 idcode=0x0150803F\ndevice = plain ir=4 idcode=none\n", list);
    ASSERT_EQ(r.fault, ChainFault::none) << r.fault_text;
    EXPECT_EQ(r.devices[0].name, "ATF1508AS");
    EXPECT_TRUE(r.devices[0].ir_from_list);
    EXPECT_EQ(shape(r), "0x0150803F/10 none/4");
}

TEST_F(ChainDetect, a_listed_ir_length_that_the_capture_contradicts_is_a_chain_fault) {
    DeviceList list;
    std::string error;
    ASSERT_TRUE(list.add_text("0x0150803F 0xFFFFFFFF 9 wrong length\n", "test", error)) << error;
    const ChainReading r = detect("device = plain ir=10 idcode=0x0150803F\n", list);
    EXPECT_EQ(r.fault, ChainFault::ir_pattern);
}

struct FaultCase {
    const char* name;
    const char* config;
    ChainFault fault;
    const char* words;  // part of the plain-words message
};

TEST_F(ChainDetect, board_faults_are_named_with_what_to_check) {
    const FaultCase cases[] = {
        {"TDO stuck at 0", "tdo_stuck = 0\n", ChainFault::tdo_stuck_low, "TDO is always 0: check the cable"},
        {"TDO stuck at 1", "tdo_stuck = 1\n", ChainFault::tdo_stuck_high, "TDO is always 1: check the cable"},
        {"chain broken at the cable's TDI", "broken_chain = 1\n", ChainFault::broken, "broken after device 1"},
        {"chain broken between the devices", "broken_chain = 0\n", ChainFault::broken, "broken after device 0"},
        {"unstable IDCODE", "unstable_idcode = 1\n", ChainFault::unstable_idcode,
         "the IDCODE of device 1 differs between two reads at 6 Mhz. (0x"},
    };
    for (const FaultCase& c : cases) {
        const ChainReading r = detect(c.config);
        EXPECT_EQ(r.fault, c.fault) << c.name << ": " << r.fault_text;
        EXPECT_NE(r.fault_text.find(c.words), std::string::npos) << c.name << ": " << r.fault_text;
    }
    EXPECT_NE(detect("unstable_idcode = 0\n").fault_text.find("unstable at 6 Mhz.: try a slower TCK"),
              std::string::npos);
}

TEST(IrSplit, the_capture_alone_may_leave_lengths_open_and_says_which) {
    // 1,0,1,0,1,0 could be two devices of 2 and 4 bits or of 4 and 2: every split point that
    // begins "1 0" fits. A known length settles it; one that leaves a "0 1" start fits nothing.
    const std::uint8_t bits[] = {0b00010101};  // 1,0,1,0,1,0 from bit 0
    std::vector<std::uint32_t> lengths(2, 0);
    std::vector<bool> ambiguous;
    ASSERT_TRUE(split_ir_capture(bits, 6, lengths, ambiguous));
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{2, 4}));
    EXPECT_TRUE(ambiguous[0]);
    lengths = {4, 0};
    ASSERT_TRUE(split_ir_capture(bits, 6, lengths, ambiguous));
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{4, 2}));
    EXPECT_FALSE(ambiguous[1]);
    lengths = {3, 0};
    EXPECT_FALSE(split_ir_capture(bits, 6, lengths, ambiguous));
}

TEST(DrParse, more_than_64_devices_is_a_fault_not_a_longer_table) {
    std::vector<std::uint8_t> bits(bytes_for_bits(detect_dr_bits), 0);
    // 70 BYPASS zeros, then ones
    for (std::uint32_t i = 70; i < detect_dr_bits; ++i) bits[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
    EXPECT_EQ(parse_dr_capture(bits, detect_dr_bits).fault, ChainFault::too_many_devices);
}

}  // namespace
}  // namespace tapsmith::jtag
