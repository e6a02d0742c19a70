// Scan records and vector fields: HDR, HIR, TDR, TIR and hex values.
// Placeholder until the statement handlers land.
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {
void skip_statement_stub(Player& p) {
    std::string t;
    while (!p.state().statement_ended) p.read_token(t);
}
}  // namespace

bool Player::read_hex_digits() { return false; }
void Player::parse_hex_vector(std::uint32_t, std::vector<std::uint8_t>&) {}
void Player::scan_field_list(ScanRecord&) { skip_statement_stub(*this); }
void Player::do_header_trailer(ScanRecord&, std::string_view) { skip_statement_stub(*this); }
void Player::reset_scan_records() {}
std::string_view scan_mode_log_text(ScanMode) { return {}; }
std::optional<std::uint8_t> lookup_scan_field(std::string_view) { return std::nullopt; }
std::string vector_to_hex(std::uint32_t, const std::vector<std::uint8_t>&) { return {}; }

}  // namespace tapsmith::svf
