#include "stapl_play/engine_port.hpp"

#include <array>
#include <cstddef>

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

bool EnginePort::link_held() {
    if (!engine_.check_link()) return true;
    error_ = "the link was lost";
    return false;
}

bool EnginePort::scan(stapl::ScanRegister which, stapl::ScanBits header, stapl::ScanBits data, stapl::ScanBits trailer,
                      std::uint8_t* capture, stapl::TapState end_state) {
    const jtag::AdapterState end = reachable_state(end_state);
    if (header.count == 0 && data.count == 0 && trailer.count == 0) {
        // Nothing to shift: the TAP goes to the end state without entering the shift state.
        engine_.move_to(end);
        return link_held();
    }
    const auto kind =
        which == stapl::ScanRegister::Instruction ? jtag::ScanRegister::Instruction : jtag::ScanRegister::Data;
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
    // The pulses first, then whatever of the time they did not take: both minimums hold.
    if (cycles == 0) engine_.wait_microseconds(microseconds);
    else engine_.clock_for_at_least(cycles, microseconds);
    engine_.move_to(reachable_state(end_state));
    return link_held();
}

bool EnginePort::set_frequency(std::uint32_t hz) {
    if (hz == 0 || engine_.set_frequency(hz)) return true;
    error_ = "the driver library cannot set the TCK frequency";
    return false;
}

}  // namespace tapsmith::stapl_play
