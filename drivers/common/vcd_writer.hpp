// The VCD dump: every TCK cycle a driver clocks, written to a Value Change Dump file as it goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tap_state.hpp"

namespace tapsmith::driver_kit {

// Writes cycles to a VCD file: `$timescale 1 ps`, the wires tck, tms, tdi and tdo, the 4-bit
// `state` (the TapState order: 0 Test-Logic-Reset ... 15 Update-IR; x while unknown) and the
// same state by its SVF name in `state_name` (GTKWave's string type: IDLE, DRSHIFT, ...) in a
// scope `jtag`. Time 0 is the first cycle after the file was opened; cycles follow each other without
// gaps, each at the period of the TCK in force: TCK falls at its start (with its TMS, TDI and
// TDO) and rises half a period later (with the state the rising edge enters). Only changes are
// written, straight to the file; nothing is held but the last values.
class VcdWriter {
public:
    VcdWriter() = default;
    ~VcdWriter() { close(); }
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    // Creates `path` afresh (closing any file open before) and writes the header with `state`
    // as the state at time 0. False, with nothing open, when the file cannot be created.
    bool open(const std::string& path, std::optional<TapState> state);
    bool is_open() const { return file_ != nullptr; }
    // Ends the file at the end of the last cycle and closes it.
    void close();
    // The TCK in force from the next cycle on; 0 is ignored.
    void set_frequency(std::uint32_t hz);
    // One cycle: TMS, TDI and TDO before the rising edge, the state after it (none: unknown).
    void cycle(bool tms, bool tdi, bool tdo, std::optional<TapState> state);
    // Hands what is written so far to the file system.
    void flush();

private:
    // The time of the `edges`-th TCK edge after the last change of frequency, in ps.
    std::uint64_t time_of(std::uint64_t edges) const;
    void at(std::uint64_t time);
    void value(int& last, int now, char id);

    std::FILE* file_ = nullptr;
    std::uint32_t hz_ = 1000000;
    std::uint64_t base_ps_ = 0;  // the time of the last change of frequency
    std::uint64_t edges_ = 0;    // TCK edges since then, two a cycle
    std::uint64_t written_ps_ = 0;
    int tck_ = 0;
    int tms_ = -1;  // -1: x
    int tdi_ = -1;
    int tdo_ = -1;
    int state_ = -1;
};

}  // namespace tapsmith::driver_kit
