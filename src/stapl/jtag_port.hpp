// JtagPort: the JTAG operations of a JAM/STAPL program, as the player hands them to whatever
// drives the chain (the scan engine, a recording in tests). Bit vectors are packed: element k is
// bit k % 8 of byte k / 8, element 0 shifted first.
#pragma once

#include <cstdint>
#include <string_view>

#include "jtag_io/jtag_vocabulary.h"

namespace tapsmith::stapl {

using jtag_vocabulary::TapState;

enum class ScanRegister : std::uint8_t { Instruction, Data };

// `count` bits at `bits` (null when count is 0). The player owns the memory; it stays valid for
// the call only.
struct ScanBits {
    std::uint32_t count = 0;
    const std::uint8_t* bits = nullptr;
};

// Every call returns false when the operation failed (the adapter's problem); last_error() then
// tells why, and the player ends the run with that message. Calls come from the player's thread
// only, one at a time.
class JtagPort {
public:
    virtual ~JtagPort() = default;
    // One scan of `header`, `data` and `trailer` in that order (header first, as the headers and
    // trailers of the engine's adapter_scan, which takes the same three parts), ending in
    // `end_state`: RESET, IDLE, DRPAUSE or IRPAUSE. The header holds the PREIR/PREDR bits, the
    // trailer the POSTIR/POSTDR bits. `capture`, when not null, receives the data part's
    // bytes_for(data.count) bytes (bits above the count in the top byte are the port's to
    // choose); header and trailer are never captured.
    virtual bool scan(ScanRegister which, ScanBits header, ScanBits data, ScanBits trailer, std::uint8_t* capture,
                      TapState end_state) = 0;
    // A move of the TAP to `state` along the port's path (STATE). Moves through a shift state
    // shift whatever the port shifts there.
    virtual bool move_to(TapState state) = 0;
    // WAIT: moves to `wait_state` (RESET, IDLE, DRPAUSE or IRPAUSE, as `end_state`), clocks at least `cycles` TCK
    // pulses there and waits at least `microseconds` there (both minimums hold), then moves to `end_state`. A long wait
    // should end early on Abort; the player learns of the Abort from its host afterwards.
    virtual bool wait(TapState wait_state, std::uint32_t cycles, std::uint32_t microseconds, TapState end_state) = 0;
    // FREQUENCY: the highest TCK in hertz the program allows from here on; 0 lifts its limit.
    virtual bool set_frequency(std::uint32_t hz) = 0;
    // Why the last call that returned false failed.
    virtual std::string_view last_error() const = 0;
};

}  // namespace tapsmith::stapl
