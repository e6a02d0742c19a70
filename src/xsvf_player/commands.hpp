// The XSVF command table: each command's byte, its name and its handler (commands.cpp holds
// the table, the handlers and their operand readers).
#pragma once

#include <cstdint>
#include <string_view>

namespace tapsmith::xsvf {

class Player;

struct Command {
    std::uint8_t code;
    std::string_view name;
    void (Player::*handler)();  // null for XCOMPLETE, which ends the file
};

// The command a byte names, or null.
const Command* find_command(std::uint8_t code);

// The error lines of a command whose operands the file does not hold.
inline constexpr std::string_view file_ends = "File ends inside the command";
inline constexpr std::string_view beyond_file = "Length goes beyond the end of the file";

}  // namespace tapsmith::xsvf
