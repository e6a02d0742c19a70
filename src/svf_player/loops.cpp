// Loops and operator prompts: LOOP, END_LOOP, USER_PROMPT, USER_QUERY.
// Placeholder until the statement handlers land.
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {
void skip_statement_stub(Player& p) {
    std::string t;
    while (!p.state().statement_ended) p.read_token(t);
}
}  // namespace

void Player::do_loop() { skip_statement_stub(*this); }
void Player::do_end_loop() { skip_statement_stub(*this); }
void Player::do_user_prompt() { skip_statement_stub(*this); }
void Player::do_user_query() { skip_statement_stub(*this); }
void Player::skip_to_line_end() {}
std::string Player::read_quoted_text() { return {}; }

}  // namespace tapsmith::svf
