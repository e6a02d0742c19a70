// Where the simulated adapter's TCK cycles go: the built-in chain, or with a `remote` line the
// network driver's links (drivers/network) to a remote TAP.
#pragma once

#include <cstdint>
#include <vector>

#include "capture.hpp"
#include "jtag_io/bit_vector.hpp"
#include "link.hpp"
#include "sim_chain.hpp"

namespace tapsmith::sim {

// The built-in chain, held as a USB adapter holds its commands: the cycles wait in the link
// until a flush (a capture, jtag_io_error, jtag_flush, jtag_unload) or until about a million
// are held at the start of a call, and are clocked then, in their order, TRST changes between
// them where they came. A test that looks at the chain between calls sees what reached it.
class ChainLink final : public driver_kit::Link {
public:
    explicit ChainLink(Chain& chain);
    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override;
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
    void set_trst(bool active) override;
    bool flush() override;

private:
    struct TrstChange {
        std::uint32_t cycle;  // it comes before this held cycle
        bool active;
    };
    static constexpr std::uint32_t play_at_bits = 1u << 20;

    // Room for `count` more cycles; the held ones are clocked first when there are many.
    void make_room(std::uint32_t count);
    void hold(bool tms, bool tdi) {
        jtag_vocabulary::put_bit(tms_.data(), held_, tms);
        jtag_vocabulary::put_bit(tdi_.data(), held_, tdi);
        ++held_;
    }
    void play();

    Chain& chain_;
    std::vector<std::uint8_t> tms_;
    std::vector<std::uint8_t> tdi_;
    std::uint32_t held_ = 0;
    std::vector<driver_kit::Capture> captures_;  // `from`: the held cycle they start at
    std::vector<TrstChange> trst_changes_;
};

}  // namespace tapsmith::sim
