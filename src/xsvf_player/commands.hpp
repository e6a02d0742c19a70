// The XSVF command table: each command's byte, its name and its handler.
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

}  // namespace tapsmith::xsvf
