#include "stapl_play/engine_port.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "jtag_io/jtag_vocabulary.h"

namespace tapsmith::stapl_play {

namespace {

using jtag::TapState;

// By TapState, in its order.
constexpr std::array<jtag::AdapterState, jtag_vocabulary::tap_state_count> reachable = {
    jtag::adapter_tlr,       // TestLogicReset
    jtag::adapter_rti,       // RunTestIdle
    jtag::adapter_rti,       // SelectDrScan
    jtag::adapter_pause_dr,  // CaptureDr
    jtag::adapter_scan_dr,   // ShiftDr
    jtag::adapter_pause_dr,  // Exit1Dr
    jtag::adapter_pause_dr,  // PauseDr
    jtag::adapter_pause_dr,  // Exit2Dr
    jtag::adapter_rti,       // UpdateDr
    jtag::adapter_rti,       // SelectIrScan
    jtag::adapter_pause_ir,  // CaptureIr
    jtag::adapter_scan_ir,   // ShiftIr
    jtag::adapter_pause_ir,  // Exit1Ir
    jtag::adapter_pause_ir,  // PauseIr
    jtag::adapter_pause_ir,  // Exit2Ir
    jtag::adapter_rti,       // UpdateIr
};

}  // namespace

jtag::AdapterState reachable_state(TapState state) {
    const auto index = static_cast<std::size_t>(state);
    return index < reachable.size() ? reachable[index] : jtag::adapter_rti;
}

bool EnginePort::fail(std::string text) {
    error_ = std::move(text);
    failed_ = true;
    return false;
}

bool EnginePort::link_held() {
    if (!engine_.check_link()) return true;
    return fail("the link was lost");
}

void EnginePort::set_chain_padding(const jtag::ChainPadding* padding) {
    padding_ = padding;
    if (padding == nullptr) return;
    const std::uint32_t ir = std::max(padding->header_ir, padding->trailer_ir);
    const std::uint32_t dr = std::max(padding->header_dr, padding->trailer_dr);
    ones_.assign((ir + 7) / 8, 0xFF);
    zeros_.assign((dr + 7) / 8, 0x00);
}

bool EnginePort::scan(stapl::ScanRegister which, stapl::ScanBits header, stapl::ScanBits data, stapl::ScanBits trailer,
                      std::uint8_t* capture, stapl::TapState end_state) {
    const bool instruction = which == stapl::ScanRegister::Instruction;
    if (padding_ != nullptr) {
        if (header.count != 0 || trailer.count != 0) {
            // The program's fault, not the adapter's.
            error_ = "chain device " + std::to_string(padding_->target) +
                     " is chosen, so the program's own padding of its scan (" + std::to_string(header.count) +
                     " bits before, " + std::to_string(trailer.count) + " after) cannot be shifted";
            return false;
        }
        const std::uint8_t* bits = instruction ? ones_.data() : zeros_.data();
        header = {instruction ? padding_->header_ir : padding_->header_dr, bits};
        trailer = {instruction ? padding_->trailer_ir : padding_->trailer_dr, bits};
    }
    const jtag::AdapterState end = reachable_state(end_state);
    if (header.count == 0 && data.count == 0 && trailer.count == 0) {
        // Nothing to shift: the TAP goes to the end state without entering the shift state.
        engine_.move_to(end);
        return link_held();
    }
    const auto kind = instruction ? jtag::ScanRegister::Instruction : jtag::ScanRegister::Data;
    engine_.adapter_scan(static_cast<std::uint8_t>(kind), header.count, header.bits, nullptr, data.count, data.bits,
                         data.count > 0 ? capture : nullptr, trailer.count, trailer.bits, nullptr, end);
    return link_held();
}

bool EnginePort::move_to(stapl::TapState state) {
    engine_.move_to(reachable_state(state));
    return link_held();
}

bool EnginePort::wait(stapl::TapState wait_state, std::uint32_t cycles, std::uint32_t microseconds,
                      stapl::TapState end_state) {
    engine_.move_to(reachable_state(wait_state));
    // Both minimums hold: a short time is clocked as pulses where the adapter's TCK has a known
    // ceiling, else the pulses come first and then whatever of the time they did not take.
    engine_.wait_in_state(cycles, microseconds);
    engine_.move_to(reachable_state(end_state));
    return link_held();
}

bool EnginePort::limit_tck(std::uint32_t hz) {
    // The lowest of the limits that are set; none set: the run's own TCK.
    std::uint32_t limit = hz;
    for (const std::uint32_t other : {file_hz_, run_hz_})
        if (other != 0 && (limit == 0 || other < limit)) limit = other;
    // No limit and no TCK of the run's own to go back to: the TCK stays as it stands.
    if (limit == 0) return true;
    if (limit == run_hz_) {
        if (!tck_lowered_) return true;
        engine_.set_speed(speed_code_);
        tck_lowered_ = false;
        return link_held();
    }
    tck_lowered_ = true;
    const jtag::ScanEngine::TckLimit made = engine_.limit_tck(limit);
    if (made.below_slowest)
        return fail("a TCK of " + std::to_string(limit) + " Hz is below the slowest the driver library offers (" +
                    std::to_string(made.hz) + " Hz)");
    return link_held();
}

bool EnginePort::set_frequency(std::uint32_t hz) { return limit_tck(hz); }

bool EnginePort::set_tck_ceiling(std::uint16_t speed_code, std::uint32_t max_hz) {
    speed_code_ = speed_code;
    run_hz_ = jtag_vocabulary::speed_code_hz(speed_code);
    file_hz_ = max_hz;
    return limit_tck(0);
}

}  // namespace tapsmith::stapl_play
