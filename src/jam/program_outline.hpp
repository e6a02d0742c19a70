// ProgramOutline: what a JAM/STAPL file offers without playing it: its dialect, its actions with
// their procedures, and its NOTEs, as the language reader reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jam/jam_dialogs.hpp"
#include "stapl/file_crc.hpp"
#include "stapl/player.hpp"

namespace tapsmith::jam {

// The largest JAM/STAPL file that is read whole for its outline.
inline constexpr std::size_t max_outline_file_size = std::size_t{256} << 20;

struct ProgramOutline {
    stapl::Dialect dialect = stapl::Dialect::Stapl;
    std::vector<stapl::ActionInfo> actions;
    std::vector<stapl::Note> notes;
};

// Reads and parses the file `path`. Nothing, with `problem` set ("<path>: line N: <why>" or why
// the file cannot be read), when it cannot be read or is no program the reader takes.
std::optional<ProgramOutline> read_program_outline(const std::string& path, std::string& problem);

// The dialect of the file `path` by its text alone (no parse); nothing, with `problem` set, when
// it cannot be read.
std::optional<stapl::Dialect> read_dialect(const std::string& path, std::string& problem);

// The action of the outline named `name` (in any case, as the language's names are); null for
// none.
const stapl::ActionInfo* find_action(const ProgramOutline& outline, std::string_view name);

// The procedures of `action` that the operator may switch, each `on` as `enable` and `disable`
// leave it: an OPTIONAL one on when enabled, a RECOMMENDED one on unless disabled.
std::vector<ProcedureSwitch> switches_of(const stapl::ActionInfo& action, const std::vector<std::string>& enable,
                                         const std::vector<std::string>& disable);

// Puts the operator's `switches` into `enable` and `disable`: each switch's procedure leaves both
// lists, and comes back into one of them where the switch differs from how the procedure runs by
// default. Names of procedures not among the switches stay.
void apply_switches(const std::vector<ProcedureSwitch>& switches, std::vector<std::string>& enable,
                    std::vector<std::string>& disable);

// "PLAIN", "RECOMMENDED" or "OPTIONAL".
std::string_view kind_word(stapl::ActionProcedure::Kind kind);

}  // namespace tapsmith::jam
