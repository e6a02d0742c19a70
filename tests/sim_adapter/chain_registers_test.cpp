// Devices described beyond IR length and IDCODE: the instruction that selects IDCODE, what the
// instruction register captures, further data registers with their captured bits, the parts a
// device line may name, and what the chain does with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim_chain.hpp"
#include "sim_config.hpp"

namespace tapsmith::sim {
namespace {

using Bits = std::vector<bool>;

// `value`'s low `count` bits, bit 0 first.
Bits bits_of(std::uint64_t value, std::size_t count) {
    Bits b(count);
    for (std::size_t i = 0; i < count; ++i) b[i] = (value >> i & 1) != 0;
    return b;
}
std::uint64_t value_of(const Bits& b, std::size_t from = 0, std::size_t count = 64) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count && from + i < b.size(); ++i) v |= std::uint64_t{b[from + i]} << i;
    return v;
}

// A chain driven cycle by cycle: reset, then scans from Run-Test/Idle back to it.
class Driven {
public:
    explicit Driven(const std::string& config) {
        std::string error;
        SimConfig parsed;
        EXPECT_TRUE(parse_config(config, "c.conf", "", parsed, error)) << error;
        chain_ = std::make_unique<Chain>(parsed.devices);
        reset();
    }
    void reset() {
        for (int i = 0; i < 5; ++i) chain_->clock(true, false);
        chain_->clock(false, false);  // Run-Test/Idle
    }
    // Shifts `in` (bit 0 first) through the instruction or the data registers; what came out.
    Bits scan(bool instruction, const Bits& in) {
        chain_->clock(true, false);                   // Select-DR-Scan
        if (instruction) chain_->clock(true, false);  // Select-IR-Scan
        chain_->clock(false, false);                  // Capture
        chain_->clock(false, false);                  // Shift
        Bits out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = chain_->clock(i + 1 == in.size(), in[i]);
        chain_->clock(true, false);   // Update
        chain_->clock(false, false);  // Run-Test/Idle
        return out;
    }
    Bits ir(std::uint64_t value, std::size_t count) { return scan(true, bits_of(value, count)); }
    Bits dr(const Bits& in) { return scan(false, in); }

private:
    std::unique_ptr<Chain> chain_;
};

TEST(DeviceLines, parts_and_fields_describe_instructions_and_registers) {
    struct Case {
        const char* line;
        std::uint8_t ir_length;
        std::optional<std::uint32_t> idcode;
        std::uint32_t idcode_instruction;
        std::uint32_t ir_capture;
        std::vector<DataRegisterConfig> registers;
    };
    const Case cases[] = {
        {"device = plain ir=5 idcode=0x0C0FFEE1", 5, 0x0C0FFEE1, 0x001, 0x1, {}},
        {"device = plain ir=10 idcode=0x020F20DD idcode_ir=0x006 ir_capture=0x155 dr=0x004:1080:409",
         10,
         0x020F20DD,
         0x006,
         0x155,
         {{0x004, 1080, {409}}}},
        {"device = plain ir=6 dr=3:16 dr=0x2A:8:0,7,3",
         6,
         std::nullopt,
         0x001,
         0x1,
         {{3, 16, {}}, {0x2A, 8, {0, 7, 3}}}},
        {"device = ep4ce15", 10, 0x020F20DD, 0x006, 0x1, {{0x004, 1080, {409}}}},
        {"device = ep4ce22", 10, 0x020F30DD, 0x006, 0x1, {{0x004, 732, {286}}}},
        {"device = epm7128s", 10, 0x071280DD, 0x059, 0x1, {}},
        {"device = m2s010", 8, 0x0F8031CF, 0x0F, 0x1, {}},
        // the fields after a part change it; a dr adds to its registers
        {"device = ep4ce15 idcode=0x020F20DF ir_capture=0x155 dr=0x00C:4:1",
         10,
         0x020F20DF,
         0x006,
         0x155,
         {{0x004, 1080, {409}}, {0x00C, 4, {1}}}},
        {"device = m2s010 idcode=none", 8, std::nullopt, 0x0F, 0x1, {}},
        // with no IDCODE its instruction is free for a register
        {"device = plain ir=4 idcode=none dr=1:3", 4, std::nullopt, 0x001, 0x1, {{1, 3, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SimConfig config;
        std::string error;
        ASSERT_TRUE(parse_config(c.line, "c.conf", "", config, error)) << error;
        ASSERT_EQ(config.devices.size(), 1u);
        const DeviceConfig& d = config.devices[0];
        EXPECT_EQ(d.kind, DeviceKind::Plain);
        EXPECT_EQ(d.ir_length, c.ir_length);
        EXPECT_EQ(d.idcode, c.idcode);
        EXPECT_EQ(d.idcode_instruction, c.idcode_instruction);
        EXPECT_EQ(d.ir_capture, c.ir_capture);
        EXPECT_EQ(d.registers, c.registers);
    }
}

TEST(DeviceLines, a_faulty_field_names_its_line) {
    struct Case {
        const char* text;
        std::string error;
    };
    const std::string instructions =
        "a dr opcode must fit the instruction register and be neither all ones (BYPASS), IDCODE's nor another dr's";
    const Case cases[] = {
        {"device = ep4ce16\n", "c.conf line 1: a device is \"plain\" or \"memory\""},
        {"device = plain ir=4\ndevice = plain ir=4 dr=3\n", "c.conf line 2: dr is OPCODE:LENGTH[:BIT,BIT...]"},
        {"device = plain ir=4 dr=x:3\n", "c.conf line 1: dr is OPCODE:LENGTH[:BIT,BIT...]"},
        {"device = plain ir=4 dr=3:\n", "c.conf line 1: dr is OPCODE:LENGTH[:BIT,BIT...]"},
        {"device = plain ir=4 dr=3:0\n", "c.conf line 1: a dr length must be 1 to 1048576"},
        {"device = plain ir=4 dr=3:1048577\n", "c.conf line 1: a dr length must be 1 to 1048576"},
        {"device = plain ir=4 dr=3:8:8\n", "c.conf line 1: a dr bit must be a number below the register's length"},
        {"device = plain ir=4 dr=3:8:1,,2\n", "c.conf line 1: a dr bit must be a number below the register's length"},
        {"device = plain ir=4 dr=3:8:\n", "c.conf line 1: a dr bit must be a number below the register's length"},
        {"device = plain ir=4 dr=0xF:8\n", "c.conf line 1: " + instructions},
        {"device = plain ir=4 dr=0x10:8\n", "c.conf line 1: " + instructions},
        {"device = plain ir=4 idcode=3 dr=1:8\n", "c.conf line 1: " + instructions},
        {"device = plain ir=4 dr=2:8 dr=2:4\n", "c.conf line 1: " + instructions},
        {"device = ep4ce15 dr=0x004:8\n", "c.conf line 1: " + instructions},
        {"device = plain ir=4 idcode_ir=0xF\n",
         "c.conf line 1: idcode_ir must fit the instruction register and not be all ones (BYPASS)"},
        {"device = plain idcode_ir=0x10 ir=4\n",
         "c.conf line 1: idcode_ir must fit the instruction register and not be all ones (BYPASS)"},
        {"device = epm7128s ir=6\n",
         "c.conf line 1: idcode_ir must fit the instruction register and not be all ones (BYPASS)"},
        {"device = plain ir=4 idcode_ir=six\n", "c.conf line 1: idcode_ir must be a number"},
        {"device = plain ir=4 ir_capture=0x3\n",
         "c.conf line 1: ir_capture must fit the instruction register and end in binary 01"},
        {"device = plain ir=4 ir_capture=0x11\n",
         "c.conf line 1: ir_capture must fit the instruction register and end in binary 01"},
        {"device = memory dr=2:8\n",
         "c.conf line 1: a memory device has fixed instructions: idcode_ir, ir_capture and dr are for other "
         "devices"},
        {"device = memory idcode_ir=2\n",
         "c.conf line 1: a memory device has fixed instructions: idcode_ir, ir_capture and dr are for other "
         "devices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimConfig config;
        std::string error;
        EXPECT_FALSE(parse_config(c.text, "c.conf", "", config, error));
        EXPECT_EQ(error, c.error);
    }
}

// The example of the folder's README is a chain this parser takes.
TEST(DeviceLines, the_readme_example_reads_as_three_devices) {
    std::ifstream in(std::string(TAPSMITH_SOURCE_DIR) + "/drivers/sim_adapter/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const auto section = readme.find("## Parts and registers");
    ASSERT_NE(section, std::string::npos);
    const auto begin = readme.find("```\n", section);
    const auto end = readme.find("```\n", begin + 4);
    ASSERT_NE(end, std::string::npos);
    SimConfig config;
    std::string error;
    ASSERT_TRUE(parse_config(readme.substr(begin + 4, end - begin - 4), "README", "", config, error)) << error;
    ASSERT_EQ(config.devices.size(), 3u);
    EXPECT_EQ(config.devices[0].idcode, 0x020F20DDu);
    EXPECT_EQ(config.devices[1].idcode, 0x0F8031CFu);
    EXPECT_EQ(config.devices[2].registers, (std::vector<DataRegisterConfig>{{0x10, 16, {0, 15}}}));
}

TEST(DescribedDevices, reset_selects_the_idcode_under_its_own_instruction) {
    Driven chain("device = ep4ce15\ndevice = m2s010\n");
    // both IDCODEs after reset, the device nearest TDO first
    const Bits out = chain.dr(Bits(64, true));
    EXPECT_EQ(value_of(out, 0, 32), 0x020F20DDu);
    EXPECT_EQ(value_of(out, 32, 32), 0x0F8031CFu);
    // IR 0x006 (10 bits) for the first, 0x0F (8 bits) for the second: the IDCODEs again
    chain.ir(0x006 | 0x0Fu << 10, 18);
    EXPECT_EQ(value_of(chain.dr(Bits(64, true)), 0, 64), 0x0F8031CF020F20DDu);
    // 0x001 is not the IDCODE instruction of either: each stands in a 1-bit register
    chain.ir(0x001 | 0x01u << 10, 18);
    EXPECT_EQ(value_of(chain.dr(bits_of(0xA5, 10)), 0, 10), (0xA5u << 2) & 0x3FF);
}

TEST(DescribedDevices, the_instruction_register_captures_its_pattern) {
    Driven chain("device = plain ir=10 ir_capture=0x155\ndevice = plain ir=4\n");
    EXPECT_EQ(value_of(chain.ir(0x3FFF, 14)), 0x155u | 0x1u << 10);
}

TEST(DescribedDevices, an_extra_register_captures_its_bits_then_shifts_like_a_register_of_its_length) {
    Driven chain("device = ep4ce15\n");
    chain.ir(0x004, 10);
    Bits in(1080 + 16, false);
    for (std::size_t i = 0; i < 16; ++i) in[i] = (0xC3A5 >> i & 1) != 0;
    const Bits out = chain.dr(in);
    for (std::size_t i = 0; i < 1080; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(out[i], i == 409);
    }
    // the first bits shifted in come out after the register's 1080
    EXPECT_EQ(value_of(out, 1080, 16), 0xC3A5u);
    // every capture loads the fixed bits again, whatever was shifted in before
    const Bits again = chain.dr(Bits(1080, true));
    EXPECT_EQ(std::count(again.begin(), again.end(), true), 1);
    EXPECT_TRUE(again[409]);
}

TEST(DescribedDevices, an_instruction_not_described_selects_a_one_bit_bypass) {
    struct Case {
        std::uint32_t instruction;
        std::size_t delay;  // bits before the shifted-in ones come out
        std::uint64_t captured;
    };
    const Case cases[] = {
        {0x3FF, 1, 0},                    // BYPASS
        {0x002, 1, 0},                    // not described
        {0x001, 1, 0},                    // another part's IDCODE instruction
        {0x006, 32, 0x020F20DD},          // IDCODE
        {0x004, 1080, std::uint64_t{0}},  // the 1080-bit register (its bit 409 is past the first 64)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        Driven chain("device = ep4ce15\n");
        chain.ir(c.instruction, 10);
        Bits in(c.delay + 8, false);
        for (std::size_t i = 0; i < 8; ++i) in[i] = (0x5A >> i & 1) != 0;
        const Bits out = chain.dr(in);
        EXPECT_EQ(value_of(out, 0, std::min<std::size_t>(c.delay, 64)), c.captured);
        EXPECT_EQ(value_of(out, c.delay, 8), 0x5Au);
    }
}

TEST(DescribedDevices, without_an_idcode_reset_selects_bypass_and_registers_stay_selectable) {
    Driven chain("device = plain ir=4 idcode=none dr=1:3:0,2\n");
    EXPECT_EQ(value_of(chain.dr(bits_of(0x1, 4)), 0, 4), 0x2u);  // BYPASS: 0, then the bits shifted in
    chain.ir(0x1, 4);
    EXPECT_EQ(value_of(chain.dr(bits_of(0x0, 3)), 0, 3), 0x5u);
}

}  // namespace
}  // namespace tapsmith::sim
