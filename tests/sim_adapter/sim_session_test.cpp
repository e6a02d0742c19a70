// The simulated adapter's behaviour at its entry points: IDCODEs, BYPASS, shift registers, the
// memory device, TRST, the trace and the injected faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim_session.hpp"
#include "support/bit_vectors.hpp"
#include "support/sim_environment.hpp"
#include "tracing_driver.hpp"

namespace tapsmith::sim {
namespace {

using tapsmith::testing::Bits;
using tapsmith::testing::bits_of;
using tapsmith::testing::value_of;

constexpr std::uint8_t rti = 1;

// The default chain: from TDO, a plain device (5-bit IR) then a memory device (8-bit IR).
class DefaultChain : public ::testing::Test {
protected:
    DefaultChain() { session.start(SimConfig{}); }

    std::uint64_t dr(std::uint32_t count, std::uint64_t send) {
        Bits out = bits_of(send, count);
        Bits in(out.size(), 0);
        session.scan_io(1, count, out.data(), in.data(), rti);
        return value_of(in, count);
    }
    std::uint64_t ir(std::uint32_t count, std::uint64_t send) {
        Bits out = bits_of(send, count);
        Bits in(out.size(), 0);
        session.scan_io(0, count, out.data(), in.data(), rti);
        return value_of(in, count);
    }
    // An instruction for the memory device, the plain device in BYPASS.
    void memory_instruction(std::uint32_t code) { ir(13, 0x1f | std::uint64_t{code} << 5); }
    // A data scan of the memory device's register, past the plain device's bypass bit.
    std::uint64_t memory_dr(std::uint32_t count, std::uint64_t send) { return dr(count + 1, send << 1) >> 1; }

    Session session;
};

TEST_F(DefaultChain, reads_both_idcodes_after_reset_the_device_nearest_tdo_first) {
    session.state_move(0);
    EXPECT_EQ(dr(64, 0), 0x1A5E5A01'0C0FFEE1u);
}

TEST_F(DefaultChain, captures_01_in_every_instruction_register) { EXPECT_EQ(ir(13, 0x1fff), 0x1u | 0x1u << 5); }

TEST_F(DefaultChain, bypass_delays_the_data_by_one_bit_a_device) {
    ir(13, 0x1fff);
    EXPECT_EQ(dr(16, 0xB00F), 0xB00Fu << 2 & 0xffff);
}

TEST_F(DefaultChain, a_data_register_gives_its_content_then_the_bits_shifted_in) {
    session.state_move(0);
    // 96 bits through the two IDCODE registers (64 bits): both codes, then the first 32 sent.
    Bits send = bits_of(0xDEADBEEF'12345678, 64);
    send.resize(12, 0);
    Bits captured(12, 0);
    session.scan_io(1, 96, send.data(), captured.data(), rti);
    EXPECT_EQ(value_of(captured, 64), 0x1A5E5A01'0C0FFEE1u);
    const Bits tail(captured.begin() + 8, captured.end());
    EXPECT_EQ(value_of(tail, 32), 0x12345678u);
}

TEST_F(DefaultChain, the_idcode_instruction_selects_the_idcode_again) {
    memory_instruction(0x01);
    EXPECT_EQ(memory_dr(32, 0), 0x1A5E5A01u);
}

TEST_F(DefaultChain, programs_after_an_erase_and_reads_the_words_back) {
    memory_instruction(0x05);  // ERASE, done on entering Run-Test/Idle
    memory_instruction(0x02);
    memory_dr(8, 0x10);
    memory_instruction(0x03);
    memory_dr(32, 0x12345678);
    memory_dr(32, 0xCAFEF00D);
    memory_instruction(0x02);
    memory_dr(8, 0x0F);
    memory_instruction(0x04);
    EXPECT_EQ(memory_dr(32, 0), 0xFFFFFFFFu);
    EXPECT_EQ(memory_dr(32, 0), 0x12345678u);
    EXPECT_EQ(memory_dr(32, 0), 0xCAFEF00Du);
    EXPECT_EQ(memory_dr(32, 0), 0xFFFFFFFFu);
}

TEST_F(DefaultChain, programming_without_an_erase_only_clears_bits) {
    memory_instruction(0x02);
    memory_dr(8, 0);
    memory_instruction(0x03);
    memory_dr(32, 0x12345678);
    memory_instruction(0x02);
    memory_dr(8, 0);
    memory_instruction(0x04);
    EXPECT_EQ(memory_dr(32, 0), 0u);
}

TEST_F(DefaultChain, the_address_register_captures_the_word_pointer) {
    memory_instruction(0x02);
    memory_dr(8, 0x42);
    EXPECT_EQ(memory_dr(8, 0), 0x42u);
}

TEST_F(DefaultChain, trst_holds_every_tap_in_reset) {
    memory_instruction(0x04);
    session.jtag_trst(1);
    Bits in(8, 0);
    session.scan_io(1, 64, nullptr, in.data(), rti);
    EXPECT_EQ(value_of(in, 64), ~std::uint64_t{0});
    session.jtag_trst(0);
    EXPECT_EQ(dr(64, 0), 0x1A5E5A01'0C0FFEE1u);
}

TEST_F(DefaultChain, scan_only_keeps_the_shift_state_between_the_parts_of_one_scan) {
    session.state_move(4);
    Bits first(4, 0);
    Bits second(4, 0);
    session.scan_only(32, nullptr, first.data());
    session.scan_io(2, 32, nullptr, second.data(), rti);
    EXPECT_EQ(value_of(first, 32), 0x0C0FFEE1u);
    EXPECT_EQ(value_of(second, 32), 0x1A5E5A01u);
}

TEST(SimFaults, flips_the_captured_bits_of_the_first_scans) {
    SimConfig config;
    config.flip_tdo_scans = 1;
    Session session;
    session.start(config);
    Bits a(8, 0);
    Bits b(8, 0);
    session.state_move(0);
    session.scan_io(1, 64, nullptr, a.data(), rti);
    session.scan_io(1, 64, nullptr, b.data(), rti);
    EXPECT_EQ(value_of(a, 64), ~0x1A5E5A01'0C0FFEE1u);
    EXPECT_EQ(value_of(b, 64), 0x1A5E5A01'0C0FFEE1u);
}

TEST(SimFaults, loses_the_link_after_the_given_number_of_calls) {
    // init_jtag_controller is the first call, jtag_io_error the second; the scan finds the link down.
    const testing::SimEnvironment env("fail_link_after = 2\n");
    Session session;
    session.init(0, 1, "");
    EXPECT_EQ(session.jtag_io_error(), 0u);
    Bits captured(8, 0x55);
    session.scan_io(1, 64, nullptr, captured.data(), rti);
    EXPECT_EQ(session.jtag_io_error(), 1u);
    EXPECT_EQ(captured, Bits(8, 0x55));
    EXPECT_STREQ(session.jtag_error_message(), "sim-adapter: the link was dropped after 2 calls (fail_link_after = 2)");
    session.init(0, 1, "");
    EXPECT_EQ(session.jtag_io_error(), 0u);
}

TEST(SimTrace, writes_one_line_per_call_with_its_arguments_and_bits) {
    const testing::SimEnvironment env;
    Session session;
    TracingDriver traced(session);
    traced.init_jtag_controller(4, 2);
    traced.jtag_driver_configuration(256);
    traced.state_jump(6);
    traced.state_move(0);
    Bits send = bits_of(0xA5, 12);
    Bits captured(2, 0);
    traced.scan_io(1, 12, send.data(), captured.data(), rti);
    traced.scan_only(3, nullptr, nullptr);
    traced.jtag_trst(1);
    EXPECT_EQ(env.trace_lines(), (std::vector<std::string>{
                                     "init_jtag_controller port=4 speed=2",
                                     "jtag_driver_configuration flags=256",
                                     "state_jump state=6",
                                     "state_move state=0",
                                     "scan_io kind=1 count=12 send=0A5 capture=EE1 state=1",
                                     "scan_only count=3 send=none capture=none",
                                     "jtag_trst level=1",
                                 }));
}

TEST(SimTrace, shows_the_optional_calls_and_unload_ends_the_session) {
    const testing::SimEnvironment env;
    const std::string vcd = env.folder().file("cycles.vcd");
    Session session;
    TracingDriver traced(session);
    // Before the connection the trace is not open yet: the line waits for it.
    traced.jtag_set_target("rbb:localhost:9824");
    traced.init_jtag_controller(0, 1);
    traced.jtag_set_frequency(1500000);
    traced.jtag_set_vcd(vcd.c_str());
    traced.state_move(rti);
    traced.jtag_set_vcd(nullptr);
    traced.jtag_unload();
    EXPECT_EQ(traced.jtag_io_error(), 1u);
    EXPECT_EQ(env.trace_lines(), (std::vector<std::string>{
                                     "jtag_set_target text=rbb:localhost:9824",
                                     "init_jtag_controller port=0 speed=1",
                                     "jtag_set_frequency hz=1500000",
                                     "jtag_set_vcd path=" + vcd,
                                     "state_move state=1",
                                     "jtag_set_vcd path=none",
                                     "jtag_unload",
                                 }));
}

TEST(SimTrace, formats_bits_as_svf_writes_them) {
    const Bits b = bits_of(0x1A3, 12);
    EXPECT_EQ(bits_to_hex(12, b.data()), "1A3");
    EXPECT_EQ(bits_to_hex(9, b.data()), "1A3");
    EXPECT_EQ(bits_to_hex(8, b.data()), "A3");
    EXPECT_EQ(bits_to_hex(1, b.data()), "1");
    EXPECT_EQ(bits_to_hex(0, b.data()), "");
    EXPECT_EQ(bits_to_hex(8, nullptr), "none");
}

TEST(SimSession, does_nothing_before_it_is_initialised) {
    Session session;
    Bits captured(2, 0x33);
    session.scan_io(1, 16, nullptr, captured.data(), rti);
    EXPECT_EQ(captured, Bits(2, 0x33));
    EXPECT_EQ(session.jtag_io_error(), 1u);
}

}  // namespace
}  // namespace tapsmith::sim
