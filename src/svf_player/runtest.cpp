// RUNTEST: run-test parameters, pulse trains and precise waits.
// Placeholder until the statement handlers land.
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {
void skip_statement_stub(Player& p) {
    std::string t;
    while (!p.state().statement_ended) p.read_token(t);
}
}  // namespace

void Player::do_runtest() { skip_statement_stub(*this); }
bool Player::parse_runtest_number(std::string_view, bool, std::uint32_t& value) { value = 0; return false; }
void Player::run_test_wait(std::uint32_t) {}
void Player::wait_microseconds(std::uint32_t) {}
bool is_runtest_number(std::string_view) { return false; }

}  // namespace tapsmith::svf
