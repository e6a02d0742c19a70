// The check before the execute pass: the chain read back against its description, and the
// file's own IDCODE check against the IDCODE the target device gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "jtag/chain_detect.hpp"
#include "jtag/chain_target.hpp"
#include "jtag/statement_heads.hpp"

namespace tapsmith::jtag {

// An IDCODE check of a file: its first compared data scan after an instruction scan, when that
// scan is 32 bits long and expects bit 0 set under its mask (every IDCODE has bit 0 set).
struct IdcodeCheck {
    std::uint32_t expected = 0;
    std::uint32_t mask = 0xFFFFFFFF;
    std::uint32_t line = 0;
};

// Reads SVF text piece by piece up to its first compared SDR.
class IdcodeCheckFinder {
public:
    void feed(std::string_view text);
    // True once the first compared SDR was met (or the file can tell no more).
    bool done() const { return done_; }
    const std::optional<IdcodeCheck>& check() const { return check_; }

private:
    void end_statement();
    // a compared scan of 32 bits fits; a longer one is no IDCODE check and stops the search
    StatementHeads heads_{512};
    bool seen_sir_ = false;
    bool done_ = false;
    std::optional<IdcodeCheck> check_;
};

std::optional<IdcodeCheck> find_idcode_check(const std::string& path);

// Nothing when the chain agrees; else the one message that says what differs. `description`:
// the IR lengths the user gave (null: none); `target`: the chosen device (none: the file's
// IDCODE check applies to a chain of one device only).
std::optional<std::string> preflight_problem(const ChainReading& reading, const ChainDescription* description,
                                             std::optional<std::size_t> target,
                                             const std::optional<IdcodeCheck>& check);

}  // namespace tapsmith::jtag
