// The statement table: keywords, handlers, and which keywords a "!" does not hide.
#include "svf_player/statements.hpp"

#include <array>

#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

constexpr std::array<Statement, 19> statements = {{
    {"ENDDR", &Player::do_enddr, false},
    {"ENDIR", &Player::do_endir, false},
    {"FREQUENCY", &Player::do_frequency, false},
    {"HDR", &Player::do_hdr, false},
    {"HIR", &Player::do_hir, false},
    {"PIO", &Player::do_pio, false},
    {"PIOMAP", &Player::do_piomap, false},
    {"RUNTEST", &Player::do_runtest, false},
    {"SDR", &Player::do_sdr, false},
    {"SIR", &Player::do_sir, false},
    {"STATE", &Player::do_state, false},
    {"TDR", &Player::do_tdr, false},
    {"TIR", &Player::do_tir, false},
    {"TRST", &Player::do_trst, false},
    {"LOOP", &Player::do_loop, true},
    {"END_LOOP", &Player::do_end_loop, true},
    {"USER_PROMPT", &Player::do_user_prompt, true},
    {"USER_QUERY", &Player::do_user_query, true},
    {"END", nullptr, true},
}};

}  // namespace

const Statement* find_statement(std::string_view keyword) {
    if (keyword.empty()) return nullptr;
    for (const Statement& s : statements)
        // the first letter rules out most keywords without a string comparison
        if (keyword[0] == s.keyword[0] && keyword == s.keyword) return &s;
    return nullptr;
}

bool is_extension_keyword(std::string_view word) {
    const Statement* statement = find_statement(word);
    return statement != nullptr && statement->extension;
}

void Player::do_frequency() {
    if (full_svf_) {
        do_frequency_full();
        return;
    }
    statistics_.full_svf_would_play = true;
    report_error("FREQUENCY not yet implemented", AfterError::SkipStatement);
}
void Player::do_pio() { report_error("PIO not yet implemented", AfterError::SkipStatement); }
void Player::do_piomap() { report_error("PIOMAP not yet implemented", AfterError::SkipStatement); }

}  // namespace tapsmith::svf
