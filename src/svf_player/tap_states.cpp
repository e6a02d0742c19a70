// TAP states: the state names, and the ENDDR, ENDIR, STATE and TRST statements.
#include "jtag_io/adapter.hpp"
#include "svf_player/name_lookup.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

constexpr std::array<std::string_view, 7> adapter_state_names = {
    "TLR", "RTI", "PAUSE-DR", "PAUSE-IR", "SCAN-DR", "SCAN-IR", "undefined",
};

}  // namespace

std::string_view adapter_state_name(AdapterState state) {
    return adapter_state_names[state < adapter_state_names.size() ? state : adapter_undefined];
}

std::optional<TapState> lookup_tap_state(std::string_view token) {
    if (const auto index = find_name(token, tap_state_names)) return static_cast<TapState>(*index);
    return std::nullopt;
}

std::optional<AdapterState> lookup_stable_state(std::string_view token) {
    const auto state = lookup_tap_state(token);
    if (!state) return std::nullopt;
    const AdapterState code = tap_to_adapter_state[static_cast<std::size_t>(*state)];
    if (!is_stable_adapter_state(code)) return std::nullopt;
    return code;
}

void Player::read_end_state(AdapterState& end_state, std::string_view log_label) {
    // cleared first: at the end of the source read_token leaves the token as it was
    operand_token_.clear();
    read_token(operand_token_);
    if (const auto state = lookup_stable_state(operand_token_)) end_state = *state;
    else report_error(1, " must specify IRPAUSE, DRPAUSE, RESET, or IDLE");
    if (state_.logging_enabled) {
        log_text(log_label);
        log_line(adapter_state_name(end_state));
    }
}

void Player::do_enddr() { read_end_state(state_.end_dr_state, "END DR STATE = "); }

void Player::do_endir() { read_end_state(state_.end_ir_state, "END IR STATE = "); }

void Player::do_state() {
    PlayerState& s = state_;
    AdapterState last = adapter_undefined;
    state_moves_.clear();
    while (!s.statement_ended) {
        operand_token_.clear();
        read_token(operand_token_);
        if (const auto state = lookup_tap_state(operand_token_)) {
            // every named state is its own move, path states included
            last = tap_to_adapter_state[static_cast<std::size_t>(*state)];
            adapter_.adapter_state_move(last);
            if (s.logging_enabled) {
                state_moves_ += adapter_state_name(last);
                state_moves_ += ' ';
            }
        } else if (!operand_token_.empty()) {
            std::string message = "INVALID STATE \"";
            message += operand_token_;
            message += '"';
            report_error(1, message);
            while (!s.statement_ended) read_token(operand_token_);
        }
    }
    if (!is_stable_adapter_state(last)) report_error(1, "invalid STABLE STATE specified");
    if (s.logging_enabled) {
        log_text("STATE MOVES = ");
        log_line(state_moves_);
    }
}

void Player::do_trst() {
    if (state_.trst_absent) {
        // nothing is read: the command loop meets the rest of the statement
        report_error(1, "TRST previously defined as ABSENT");
        return;
    }
    operand_token_.clear();
    read_token(operand_token_);
    if (operand_token_ == "ON") adapter_.adapter_trst(1);
    else if (operand_token_ == "OFF") adapter_.adapter_trst(0);
    else if (operand_token_ == "Z") report_error(1, "Tristate of TRST not supported");
    else if (operand_token_ == "ABSENT") state_.trst_absent = true;
}

}  // namespace tapsmith::svf
