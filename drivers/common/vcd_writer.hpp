// The VCD dump: every TCK cycle a driver clocks, written to a Value Change Dump file as it goes,
// and the link that feeds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "link.hpp"
#include "tap_state.hpp"
#include "tap_walker.hpp"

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

// A link that passes every call on to `inner` and writes each cycle to a VcdWriter once the
// inner link has completed it (at a flush). It asks `inner` for the TDO of every cycle, so
// moves and idle clocks reach it as shifts of TDI with a TDO buffer of its own. Cycles wait for
// the next flush in buffers allocated once; a call larger than they hold is split, and a full
// buffer flushes the inner link early. The state written follows the TMS of every cycle from
// `believed` on.
class VcdLink final : public Link {
public:
    VcdLink(Link& inner, VcdWriter& writer, const BelievedState& believed);

    // The walker was told the TAP's state (state_jump with a known state).
    void assume(TapState state);

    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override;
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms,
                   bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
    void set_trst(bool active) override;
    bool flush() override;
    bool confirm() override;
    bool check() override;
    std::uint32_t set_frequency(std::uint32_t hz) override;

private:
    struct Pending {
        std::uint32_t count;
        const std::uint8_t* tdi;  // null: TDI low, or high with tdi_high
        const std::uint8_t* tdo;  // the caller's buffer or scratch_
        bool tdi_high;
        bool tms;
        bool last_tms;
        bool trst;         // a TRST change instead of cycles
        bool trst_active;
    };
    static constexpr std::uint32_t chunk_bits = 1u << 16;
    static constexpr std::size_t max_pending = 1024;

    // One shift of at most chunk_bits cycles.
    void add(std::uint32_t count, const std::uint8_t* tdi, bool tdi_high, std::uint8_t* tdo, bool tms,
             bool last_tms);
    // Completes the inner link's cycles and writes them; false when it is lost.
    bool write_out();
    // Lost with the inner link, for the same reason.
    bool follow_inner();

    Link& inner_;
    VcdWriter& writer_;
    BelievedState believed_;
    std::vector<Pending> pending_;
    std::size_t pending_size_ = 0;
    std::vector<std::uint8_t> scratch_;  // TDO nobody else wanted
    std::size_t scratch_used_ = 0;
    std::vector<std::uint8_t> ones_;     // TDI held high
};

}  // namespace tapsmith::driver_kit
