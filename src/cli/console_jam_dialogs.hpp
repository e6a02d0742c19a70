// ConsoleJamDialogs: the two JAM/STAPL dialogs of tapsmith-cli, asked on the terminal.
#pragma once

#include <cstdio>
#include <istream>

#include "jam/jam_dialogs.hpp"

namespace tapsmith::cli {

// Asks on `out` (standard error) and reads the answer from `in` (standard input) when
// `terminal` is set; without a terminal both dialogs are cancelled after a note on `out`,
// as a cancelled window dialog would be. Standard output is flushed before anything is
// written, so the question follows the report lines printed so far.
class ConsoleJamDialogs final : public jam::JamDialogs {
public:
    ConsoleJamDialogs(std::istream& in, std::FILE* out, bool terminal) : in_(in), out_(out), terminal_(terminal) {}

    // A numbered list, the first entry preselected: Enter takes it, a number takes that
    // entry, 0 or q (or the end of input) cancels.
    std::optional<std::size_t> choose_action(const std::vector<std::string>& names) override;
    // The action as typed; an empty line or the end of input cancels.
    std::optional<std::string> request_action() override;

private:
    std::istream& in_;
    std::FILE* out_;
    bool terminal_;
};

}  // namespace tapsmith::cli
