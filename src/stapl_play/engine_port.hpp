// EnginePort: the JTAG operations of a JAM/STAPL program played through the scan engine, the
// same way to the adapter as the SVF and XSVF players take: scans of header, data and trailer,
// state moves, waits that end early on Abort, the TCK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chain/chain_target.hpp"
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
    // The TCK becomes the lowest of `hz`, the TCK the run was given and the file's highest
    // (set_tck_ceiling): through the driver library's jtag_set_frequency, or the fastest entry
    // of the TCK list not above it for a library without one. A limit below the slowest entry
    // of the list fails rather than clock faster than the program allows. 0 lifts the file's
    // limit: the TCK goes back to the run's own.
    bool set_frequency(std::uint32_t hz) override;
    std::string_view last_error() const override { return error_; }

    // The run's TCK by speed code (0: the driver's own, no rate known) and the file's highest
    // TCK in hertz (its NOTE "MAX_FREQ"; 0: none). When the file's is below the run's, the TCK
    // is lowered to it now; false, with last_error(), as set_frequency fails.
    bool set_tck_ceiling(std::uint16_t speed_code, std::uint32_t max_hz);

    // Every scan is made for chain device `padding.target` alone: the other devices are put in
    // BYPASS around it (their instruction bits ones, one 0 for each BYPASS register), as the
    // SVF player pads its scans. A scan the program pads itself (PREIR, PREDR, POSTIR, POSTDR,
    // PADDING) then fails: its bits would not reach the device they were meant for. Null: the
    // program's scans go to the chain as they are. The padding must outlive its use here.
    void set_chain_padding(const jtag::ChainPadding* padding);

    // True once a call failed for the adapter's sake (the link, a TCK it cannot give): the
    // run ends with the adapter's problem rather than the program's.
    bool failed() const { return failed_; }

private:
    // False, with the reason, once the engine has found the link lost.
    bool link_held();
    bool fail(std::string text);
    // Sets the TCK to at most `hz` (0: the run's own again).
    bool limit_tck(std::uint32_t hz);

    jtag::ScanEngine& engine_;
    std::string error_;
    bool failed_ = false;
    std::uint16_t speed_code_ = 0;
    std::uint32_t run_hz_ = 0;   // the run's TCK; 0: not known
    std::uint32_t file_hz_ = 0;  // NOTE "MAX_FREQ"; 0: none
    bool tck_lowered_ = false;   // the TCK is below the run's own
    const jtag::ChainPadding* padding_ = nullptr;
    // Bits of the chain padding, made once: ones for instruction scans, zeros for data scans.
    std::vector<std::uint8_t> ones_, zeros_;
};

}  // namespace tapsmith::stapl_play
