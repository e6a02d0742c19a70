// Where the simulated adapter's TCK cycles go: the built-in chain, or a remote TAP reached over
// TCP with the remote-bitbang or the XVC 1.0 protocol (bit-bang links of the driver kit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link.hpp"
#include "sim_chain.hpp"
#include "sim_config.hpp"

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

// Connects to `target` within `timeout_ms` (also the longest wait for any answer later).
// `speed_code` is the driver's TCK speed code; an XVC link sets the matching TCK period
// (none for code 0). Never null: a link that could not be made is returned lost, with the
// reason.
std::unique_ptr<driver_kit::Link> connect_remote(const RemoteTarget& target, std::uint32_t timeout_ms,
                                        std::uint16_t speed_code);

// The target as written in the configuration: "rbb:127.0.0.1:5555".
std::string describe(const RemoteTarget& target);

}  // namespace tapsmith::sim
