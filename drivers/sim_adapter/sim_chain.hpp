// The simulated scan chain: devices with a TAP controller, an instruction register and data
// registers that shift like real ones, one of them a device with a small programmable memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tap_state.hpp"

namespace tapsmith::sim {

using driver_kit::next_tap_state;
using driver_kit::TapState;

enum class DeviceKind { Plain, Memory };

// The instructions of a memory device (8-bit instruction register). Every other code selects
// BYPASS, as does the all-ones code.
namespace memory_instruction {
inline constexpr std::uint32_t idcode = 0x01;   // 32-bit IDCODE register
inline constexpr std::uint32_t address = 0x02;  // 8-bit address register; Update-DR sets the word pointer
inline constexpr std::uint32_t program = 0x03;  // 32-bit; Update-DR programs the word, then the pointer steps
inline constexpr std::uint32_t read = 0x04;     // 32-bit; Capture-DR loads the word, Update-DR steps the pointer
inline constexpr std::uint32_t erase = 0x05;    // BYPASS; entering Run-Test/Idle erases every word
}  // namespace memory_instruction
// IDCODE of a plain device unless its description names another; its BYPASS is the all-ones
// code, as for every device.
inline constexpr std::uint32_t plain_idcode_instruction = 0x01;
// What an instruction register captures unless the description says otherwise: ...01.
inline constexpr std::uint32_t default_ir_capture = 0x1;
// The longest extra data register a device may have.
inline constexpr std::uint32_t max_register_bits = 1u << 20;
inline constexpr std::uint8_t memory_ir_length = 8;
inline constexpr std::size_t memory_words = 256;
inline constexpr std::uint32_t erased_word = 0xffffffff;

// A data register of a plain device beside IDCODE and BYPASS: selected by `instruction`, it
// captures 0 in every bit but those listed in `ones` (bit 0 is the first to leave on TDO).
struct DataRegisterConfig {
    std::uint32_t instruction = 0;
    std::uint32_t length = 1;  // 1..max_register_bits
    std::vector<std::uint32_t> ones;

    bool operator==(const DataRegisterConfig&) const = default;
};

struct DeviceConfig {
    DeviceKind kind = DeviceKind::Plain;
    std::uint8_t ir_length = 4;           // 2..32; 8 for a memory device
    std::optional<std::uint32_t> idcode;  // none: the device has no IDCODE register
    // A plain device's: the code that selects IDCODE (and is loaded by Test-Logic-Reset when
    // there is an IDCODE), what Capture-IR loads, and its further registers. Every code that
    // selects none of these selects the 1-bit BYPASS register.
    std::uint32_t idcode_instruction = plain_idcode_instruction;
    std::uint32_t ir_capture = default_ir_capture;
    std::vector<DataRegisterConfig> registers;
};

// Faults of the board around the chain, for tests of what a tool says about them.
struct ChainFaults {
    std::optional<bool> tdo_stuck;               // the chain's TDO always reads this level
    std::optional<std::size_t> broken_before;    // this device's TDI reads 0, as if its wire were open
    std::optional<std::size_t> unstable_idcode;  // this device's IDCODE captures with one bit flipped
};

// One device. Its TDO is the low bit of the selected shift register in Shift-IR or Shift-DR;
// bits enter at the top, so what comes out is the captured content first, then the bits shifted
// in, delayed by the register's length.
class Device {
public:
    explicit Device(const DeviceConfig& config);
    // Every later capture of the IDCODE flips one of bits 1..31, never the same one twice in a
    // row, chosen by a generator seeded with `seed`.
    void make_idcode_unstable(std::uint32_t seed);

    // The bit the device drives on TDO in this cycle; true (pulled up) outside the shift states.
    bool tdo() const;
    // One rising TCK edge: the current state's action (capture or shift with `tdi`), then the
    // transition on `tms` and the action of entering the new state (update, reset, erase).
    void clock(bool tms, bool tdi);
    // TRST active: the TAP goes to Test-Logic-Reset.
    void reset();

    TapState state() const { return state_; }
    std::uint32_t instruction() const { return instruction_; }
    const DeviceConfig& config() const { return config_; }
    // The memory of a memory device (empty for a plain one).
    const std::vector<std::uint32_t>& memory() const { return memory_; }

private:
    // Capture-DR: the selected register's length and content go into the shift register.
    void capture_dr();
    void capture_value(std::uint32_t length, std::uint64_t value);
    // The low 64 bits of the shift register's content, bit 0 the next out on TDO.
    std::uint64_t dr_value() const;
    std::uint32_t idcode_capture();
    void enter(TapState state);

    DeviceConfig config_;
    TapState state_ = TapState::TestLogicReset;
    std::uint32_t ir_mask_;
    std::uint32_t bypass_code_;
    std::uint32_t ir_shift_ = 0;
    std::uint32_t instruction_ = 0;
    // The data shift register: a ring of dr_length_ bits in whole words, allocated once for
    // the longest register; dr_head_ is the bit on TDO, a shift writes TDI there and moves on.
    std::vector<std::uint64_t> dr_bits_;
    std::uint32_t dr_length_ = 1;
    std::uint32_t dr_head_ = 0;
    std::vector<std::uint32_t> memory_;
    std::uint8_t pointer_ = 0;
    bool unstable_ = false;
    std::uint32_t random_state_ = 0;
    std::uint32_t last_flip_ = 0;
};

// The chain. Devices are listed from TDO: the first device's TDO is the chain's TDO, the last
// device's TDI is the chain's TDI.
class Chain {
public:
    explicit Chain(const std::vector<DeviceConfig>& devices, const ChainFaults& faults = {});

    // One TCK cycle on every device; returns the chain's TDO for this cycle. While TRST is held
    // active every TAP stays in Test-Logic-Reset and TDO reads 1.
    bool clock(bool tms, bool tdi);
    // The chain's TDO in this cycle, before the next edge (what clock() would return).
    bool tdo() const;
    void set_trst(bool active);

    const std::vector<Device>& devices() const { return devices_; }

private:
    std::vector<Device> devices_;
    ChainFaults faults_;
    bool trst_active_ = false;
};

}  // namespace tapsmith::sim
