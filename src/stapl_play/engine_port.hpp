// EnginePort: the JTAG operations of a JAM/STAPL program played through the scan engine, the
// same way to the adapter as the SVF and XSVF players take: scans of header, data and trailer,
// state moves, waits that end early on Abort, the TCK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jtag/scan_engine.hpp"
#include "jtag/tap_state.hpp"
#include "stapl/jtag_port.hpp"

namespace tapsmith::stapl_play {

// The driver state a STATE statement's target is reached as. The adapter moves between the
// stable states and the shift states only, so a state it cannot stand in is taken as the state
// the TAP comes to rest in after it without shifting a bit: Capture and Exit go on to Pause (the
// register captured, nothing shifted), Update and Select to Run-Test/Idle (an update made on the
// way, no scan begun).
jtag::AdapterState reachable_state(jtag::TapState state);

class EnginePort final : public stapl::JtagPort {
public:
    // The engine must outlive the port; its EventPoll is what ends a long wait on Abort.
    explicit EnginePort(jtag::ScanEngine& engine) : engine_(engine) {}

    bool scan(stapl::ScanRegister which, stapl::ScanBits header, stapl::ScanBits data, stapl::ScanBits trailer,
              std::uint8_t* capture, stapl::TapState end_state) override;
    bool move_to(stapl::TapState state) override;
    bool wait(stapl::TapState wait_state, std::uint32_t cycles, std::uint32_t microseconds,
              stapl::TapState end_state) override;
    // A limit goes to the driver library's jtag_set_frequency; a library without it cannot be
    // held to one, and the call fails rather than run faster than the program allows. 0 leaves
    // the TCK as it stands.
    bool set_frequency(std::uint32_t hz) override;
    std::string_view last_error() const override { return error_; }

private:
    // False, with the reason, once the engine has found the link lost.
    bool link_held();

    jtag::ScanEngine& engine_;
    std::string error_;
};

}  // namespace tapsmith::stapl_play
