// The link that feeds the VCD dump: every cycle a driver's link completes, written as it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "link.hpp"
#include "tap_state.hpp"
#include "tap_walker.hpp"
#include "vcd_writer.hpp"

namespace tapsmith::driver_kit {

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
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
    void set_trst(bool active) override;
    bool flush() override;
    bool confirm() override;
    bool check() override;
    std::uint32_t set_frequency(std::uint32_t hz) override;

private:
    struct Pending {
        std::uint32_t count;
        const std::uint8_t* tdi;  // in tdi_copy_; null: TDI low, or high with tdi_high
        const std::uint8_t* tdo;  // the caller's buffer or scratch_
        bool tdi_high;
        bool tms;
        bool last_tms;
        bool trst;  // a TRST change instead of cycles
        bool trst_active;
    };
    static constexpr std::uint32_t chunk_bits = 1u << 16;
    static constexpr std::size_t max_pending = 1024;

    // One shift of at most chunk_bits cycles.
    void add(std::uint32_t count, const std::uint8_t* tdi, bool tdi_high, std::uint8_t* tdo, bool tms, bool last_tms);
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
    std::vector<std::uint8_t> tdi_copy_;  // the TDI of the cycles waiting
    std::size_t tdi_used_ = 0;
    std::vector<std::uint8_t> ones_;  // TDI held high
};

}  // namespace tapsmith::driver_kit
