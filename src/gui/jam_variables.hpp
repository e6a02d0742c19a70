// The Variables field of a JAM/STAPL run: its initialisation list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::gui {

// The items of `text`, separated by blanks, TABs or commas (any run of them), each NAME=VALUE:
// a name of letters, digits and _ that does not begin with a digit, and a 32-bit value in
// decimal (a leading - allowed) or $ and hex digits. Returns the items as typed, in order;
// on the first item that is none, nothing, with `problem` saying which item and why (empty
// when every item is valid).
std::vector<std::string> parse_variables(std::string_view text, std::string& problem);

}  // namespace tapsmith::gui
