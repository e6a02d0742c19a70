// TAP states: ENDDR, ENDIR, STATE and TRST.
// Placeholder until the statement handlers land.
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {
void skip_statement_stub(Player& p) {
    std::string t;
    while (!p.state().statement_ended) p.read_token(t);
}
}  // namespace

void Player::do_enddr() { skip_statement_stub(*this); }
void Player::do_endir() { skip_statement_stub(*this); }
void Player::do_state() { skip_statement_stub(*this); }
void Player::do_trst() { skip_statement_stub(*this); }
std::string_view adapter_state_name(AdapterState) { return {}; }
std::optional<TapState> lookup_tap_state(std::string_view) { return std::nullopt; }

}  // namespace tapsmith::svf
