// The looks at an SVF file that are taken before it is played with a chain in mind: a header
// or trailer of its own (refused while a chain device is the target) and its IDCODE check (for
// preflight).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "chain/preflight.hpp"
#include "svf_player/statement_heads.hpp"

namespace tapsmith::svf {

// The first HIR, HDR, TIR or TDR statement of an SVF text with a length other than 0, as
// "HIR 8" with its line, or nothing. Comments ('!' and '//' to the end of the line) are
// passed over. Fed piece by piece.
class OwnPaddingFinder {
public:
    void feed(std::string_view text);
    // After the last piece.
    std::optional<std::string> found();

private:
    void end_statement();
    // only the keyword and the length matter: the head of each statement is enough
    StatementHeads heads_{64};
    std::optional<std::string> found_;
};

// Reads the file at `path` through OwnPaddingFinder; nothing when it cannot be read.
std::optional<std::string> find_own_padding(const std::string& path);
// Why the file at `path` cannot be aimed at chain device `device`: the header or trailer it
// sets itself; nothing when it sets none.
std::optional<std::string> why_not_aimed(const std::string& path, std::size_t device);

// An IDCODE check of a file: its first compared data scan after an instruction scan, when that
// scan is 32 bits long and expects bit 0 set under its mask (every IDCODE has bit 0 set).
// Reads SVF text piece by piece up to its first compared SDR.
class IdcodeCheckFinder {
public:
    void feed(std::string_view text);
    // True once the first compared SDR was met (or the file can tell no more).
    bool done() const { return done_; }
    const std::optional<jtag::IdcodeCheck>& check() const { return check_; }

private:
    void end_statement();
    // a compared scan of 32 bits fits; a longer one is no IDCODE check and stops the search
    StatementHeads heads_{512};
    bool seen_sir_ = false;
    bool done_ = false;
    std::optional<jtag::IdcodeCheck> check_;
};

std::optional<jtag::IdcodeCheck> find_idcode_check(const std::string& path);

}  // namespace tapsmith::svf
