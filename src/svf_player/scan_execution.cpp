// Scan execution: SDR and SIR.
// Placeholder until the statement handlers land.
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {
void skip_statement_stub(Player& p) {
    std::string t;
    while (!p.state().statement_ended) p.read_token(t);
}
}  // namespace

void Player::do_sdr() { skip_statement_stub(*this); }
void Player::do_sir() { skip_statement_stub(*this); }
bool Player::compare_dr_scan() { return true; }
std::uint32_t Player::scan_tries() { return 1; }

}  // namespace tapsmith::svf
