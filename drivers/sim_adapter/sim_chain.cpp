// Devices and the chain: capture, shift and update as IEEE 1149.1 devices do them.
#include "sim_chain.hpp"

namespace tapsmith::sim {

namespace {
constexpr std::uint8_t idcode_length = 32;
constexpr std::uint8_t address_length = 8;
constexpr std::uint8_t word_length = 32;
// The two low bits every instruction register captures.
constexpr std::uint32_t ir_capture = 0x1;
}  // namespace

Device::Device(const DeviceConfig& config)
    : config_(config), ir_mask_(config.ir_length >= 32 ? 0xffffffffu : (1u << config.ir_length) - 1),
      bypass_code_(ir_mask_) {
    // A memory device starts with words left from an earlier program: all zero, so that
    // programming without an erase fails its verification.
    if (config_.kind == DeviceKind::Memory) memory_.assign(memory_words, 0);
    enter(TapState::TestLogicReset);
}

void Device::make_idcode_unstable(std::uint32_t seed) {
    unstable_ = true;
    random_state_ = seed == 0 ? 1 : seed;
}

Device::Register Device::selected_register() {
    const bool memory = config_.kind == DeviceKind::Memory;
    if (instruction_ == (memory ? memory_instruction::idcode : plain_idcode_instruction) && config_.idcode) {
        if (!unstable_) return {idcode_length, *config_.idcode};
        // xorshift32: a fixed sequence, so that a failing test can be replayed
        std::uint32_t bit = last_flip_;
        while (bit == last_flip_) {
            random_state_ ^= random_state_ << 13;
            random_state_ ^= random_state_ >> 17;
            random_state_ ^= random_state_ << 5;
            bit = 1 + random_state_ % 31;
        }
        last_flip_ = bit;
        return {idcode_length, *config_.idcode ^ (1u << bit)};
    }
    if (memory && instruction_ != bypass_code_) {
        switch (instruction_) {
        case memory_instruction::address: return {address_length, pointer_};
        case memory_instruction::program: return {word_length, 0};
        case memory_instruction::read: return {word_length, memory_[pointer_]};
        default: break;
        }
    }
    return {1, 0};
}

bool Device::tdo() const {
    if (state_ == TapState::ShiftDr) return (dr_shift_ & 1) != 0;
    if (state_ == TapState::ShiftIr) return (ir_shift_ & 1) != 0;
    return true;
}

void Device::clock(bool tms, bool tdi) {
    switch (state_) {
    case TapState::CaptureDr: {
        const Register r = selected_register();
        dr_length_ = r.length;
        dr_shift_ = r.capture;
        break;
    }
    case TapState::ShiftDr: dr_shift_ = dr_shift_ >> 1 | std::uint64_t{tdi} << (dr_length_ - 1); break;
    case TapState::CaptureIr: ir_shift_ = ir_capture; break;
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
        if (config_.idcode) instruction_ = memory ? memory_instruction::idcode : plain_idcode_instruction;
        else instruction_ = bypass_code_;
        break;
    case TapState::UpdateIr: instruction_ = ir_shift_ & ir_mask_; break;
    case TapState::UpdateDr:
        if (!memory) break;
        if (instruction_ == memory_instruction::address) {
            pointer_ = static_cast<std::uint8_t>(dr_shift_);
        } else if (instruction_ == memory_instruction::program) {
            // Programming can only clear bits; an erase sets them all again.
            memory_[pointer_] &= static_cast<std::uint32_t>(dr_shift_);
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
