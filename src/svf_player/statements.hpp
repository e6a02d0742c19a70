// The statement table: every SVF keyword with its handler.
#pragma once

#include <string_view>

namespace tapsmith::svf {

class Player;

struct Statement {
    std::string_view keyword;
    // The handler; null for END, which ends the pass without reading further.
    void (Player::*handler)();
    // Also read from behind a "!" (the extension keywords).
    bool extension;
};

// The statement a keyword token names (exact comparison), or null.
const Statement* find_statement(std::string_view keyword);

}  // namespace tapsmith::svf
