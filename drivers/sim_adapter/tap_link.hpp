// Where the simulated adapter's TCK cycles go: the built-in chain, or with a `remote` line the
// network driver's links (drivers/network) to a remote TAP.
#pragma once

#include <cstdint>

#include "link.hpp"
#include "sim_chain.hpp"

namespace tapsmith::sim {

// The built-in chain: every cycle is clocked at once.
class ChainLink final : public driver_kit::Link {
public:
    explicit ChainLink(Chain& chain) : chain_(chain) {}
    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override;
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms,
                   bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
    void set_trst(bool active) override { chain_.set_trst(active); }
    bool flush() override { return true; }

private:
    Chain& chain_;
};

}  // namespace tapsmith::sim
