// Devices and the chain: capture, shift and update as IEEE 1149.1 devices do them.
#include "sim_chain.hpp"

#include <algorithm>

namespace tapsmith::sim {

namespace {
constexpr std::uint8_t idcode_length = 32;
constexpr std::uint8_t address_length = 8;
constexpr std::uint8_t word_length = 32;
constexpr std::uint32_t word_bits = 64;

std::size_t words_for(std::uint32_t bits) { return (bits + word_bits - 1) / word_bits; }
}  // namespace

Device::Device(const DeviceConfig& config)
    : config_(config), ir_mask_(config.ir_length >= 32 ? 0xffffffffu : (1u << config.ir_length) - 1),
      bypass_code_(ir_mask_) {
    // A memory device starts with words left from an earlier program: all zero, so that
    // programming without an erase fails its verification.
    if (config_.kind == DeviceKind::Memory) memory_.assign(memory_words, 0);
    std::uint32_t longest = idcode_length;
    for (const DataRegisterConfig& r : config_.registers) longest = std::max(longest, r.length);
    dr_bits_.assign(words_for(longest), 0);
    enter(TapState::TestLogicReset);
}

void Device::make_idcode_unstable(std::uint32_t seed) {
    unstable_ = true;
    random_state_ = seed == 0 ? 1 : seed;
}

std::uint32_t Device::idcode_capture() {
    if (!unstable_) return *config_.idcode;
    // xorshift32: a fixed sequence, so that a failing test can be replayed
    std::uint32_t bit = last_flip_;
    while (bit == last_flip_) {
        random_state_ ^= random_state_ << 13;
        random_state_ ^= random_state_ >> 17;
        random_state_ ^= random_state_ << 5;
        bit = 1 + random_state_ % 31;
    }
    last_flip_ = bit;
    return *config_.idcode ^ (1u << bit);
}

void Device::capture_value(std::uint32_t length, std::uint64_t value) {
    dr_length_ = length;
    dr_head_ = 0;
    dr_bits_[0] = length >= word_bits ? value : value & ((std::uint64_t{1} << length) - 1);
}

void Device::capture_dr() {
    const bool memory = config_.kind == DeviceKind::Memory;
    const std::uint32_t idcode_code = memory ? memory_instruction::idcode : config_.idcode_instruction;
    if (instruction_ == idcode_code && config_.idcode) return capture_value(idcode_length, idcode_capture());
    if (memory && instruction_ != bypass_code_) {
        switch (instruction_) {
        case memory_instruction::address: return capture_value(address_length, pointer_);
        case memory_instruction::program: return capture_value(word_length, 0);
        case memory_instruction::read: return capture_value(word_length, memory_[pointer_]);
        default: break;
        }
    }
    for (const DataRegisterConfig& r : config_.registers) {
        if (r.instruction != instruction_) continue;
        dr_length_ = r.length;
        dr_head_ = 0;
        std::fill(dr_bits_.begin(), dr_bits_.begin() + static_cast<std::ptrdiff_t>(words_for(r.length)), 0);
        for (const std::uint32_t bit : r.ones) dr_bits_[bit / word_bits] |= std::uint64_t{1} << (bit % word_bits);
        return;
    }
    capture_value(1, 0);
}

std::uint64_t Device::dr_value() const {
    std::uint64_t value = 0;
    const std::uint32_t n = std::min(dr_length_, word_bits);
    for (std::uint32_t i = 0, at = dr_head_; i < n; ++i, at = at + 1 == dr_length_ ? 0 : at + 1)
        value |= (dr_bits_[at / word_bits] >> (at % word_bits) & 1) << i;
    return value;
}

bool Device::tdo() const {
    if (state_ == TapState::ShiftDr) return (dr_bits_[dr_head_ / word_bits] >> (dr_head_ % word_bits) & 1) != 0;
    if (state_ == TapState::ShiftIr) return (ir_shift_ & 1) != 0;
    return true;
}

void Device::clock(bool tms, bool tdi) {
    switch (state_) {
    case TapState::CaptureDr: capture_dr(); break;
    case TapState::ShiftDr: {
        // The bit leaving on TDO makes room at the far end for the one coming in.
        std::uint64_t& word = dr_bits_[dr_head_ / word_bits];
        const std::uint64_t bit = std::uint64_t{1} << (dr_head_ % word_bits);
        word = tdi ? word | bit : word & ~bit;
        dr_head_ = dr_head_ + 1 == dr_length_ ? 0 : dr_head_ + 1;
        break;
    }
    case TapState::CaptureIr: ir_shift_ = config_.ir_capture & ir_mask_; break;
    case TapState::ShiftIr:
        ir_shift_ = (ir_shift_ >> 1 | std::uint32_t{tdi} << (config_.ir_length - 1)) & ir_mask_;
        break;
    default: break;
    }
    const TapState next = next_tap_state(state_, tms);
    // Test-Logic-Reset and Run-Test/Idle act on entry only, not on every cycle spent there.
    if (next != state_ || (next != TapState::TestLogicReset && next != TapState::RunTestIdle)) enter(next);
    state_ = next;
}

void Device::reset() {
    enter(TapState::TestLogicReset);
    state_ = TapState::TestLogicReset;
}

void Device::enter(TapState state) {
    const bool memory = config_.kind == DeviceKind::Memory;
    switch (state) {
    case TapState::TestLogicReset:
        if (config_.idcode) instruction_ = memory ? memory_instruction::idcode : config_.idcode_instruction;
        else instruction_ = bypass_code_;
        break;
    case TapState::UpdateIr: instruction_ = ir_shift_ & ir_mask_; break;
    case TapState::UpdateDr:
        if (!memory) break;
        if (instruction_ == memory_instruction::address) {
            pointer_ = static_cast<std::uint8_t>(dr_value());
        } else if (instruction_ == memory_instruction::program) {
            // Programming can only clear bits; an erase sets them all again.
            memory_[pointer_] &= static_cast<std::uint32_t>(dr_value());
            ++pointer_;
        } else if (instruction_ == memory_instruction::read) {
            ++pointer_;
        }
        break;
    case TapState::RunTestIdle:
        if (memory && instruction_ == memory_instruction::erase) memory_.assign(memory_words, erased_word);
        break;
    default: break;
    }
}

Chain::Chain(const std::vector<DeviceConfig>& devices, const ChainFaults& faults) : faults_(faults) {
    devices_.reserve(devices.size());
    for (const DeviceConfig& d : devices) devices_.emplace_back(d);
    if (faults_.unstable_idcode && *faults_.unstable_idcode < devices_.size())
        devices_[*faults_.unstable_idcode].make_idcode_unstable(0x2545F491u +
                                                                static_cast<std::uint32_t>(*faults_.unstable_idcode));
}

bool Chain::clock(bool tms, bool tdi) {
    const bool out = tdo();
    if (trst_active_ || devices_.empty()) return out;
    // Every device drives its TDO before the edge; each then shifts in its neighbour's bit.
    bool in = tdi;
    for (std::size_t i = devices_.size(); i-- > 0;) {
        const bool next_in = devices_[i].tdo();
        devices_[i].clock(tms, faults_.broken_before == i ? false : in);
        in = next_in;
    }
    return out;
}

bool Chain::tdo() const {
    if (faults_.tdo_stuck) return *faults_.tdo_stuck;
    if (trst_active_ || devices_.empty()) return true;
    return devices_.front().tdo();
}

void Chain::set_trst(bool active) {
    trst_active_ = active;
    if (active)
        for (Device& d : devices_) d.reset();
}

}  // namespace tapsmith::sim
