// The check before the execute pass: the chain read back against its description, and the
// file's own IDCODE check against the IDCODE the target device gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chain/chain_detect.hpp"
#include "chain/chain_target.hpp"

namespace tapsmith::jtag {

// An IDCODE check of a program file: the IDCODE its first compared data scan expects under its
// mask, and the line it stands on (the players' readers find it).
struct IdcodeCheck {
    std::uint32_t expected = 0;
    std::uint32_t mask = 0xFFFFFFFF;
    std::uint32_t line = 0;
};

// Nothing when the chain agrees; else the one message that says what differs. `description`:
// the IR lengths the user gave (null: none); `target`: the chosen device (none: the file's
// IDCODE check applies to a chain of one device only).
std::optional<std::string> preflight_problem(const ChainReading& reading, const ChainDescription* description,
                                             std::optional<std::size_t> target,
                                             const std::optional<IdcodeCheck>& check);

}  // namespace tapsmith::jtag
