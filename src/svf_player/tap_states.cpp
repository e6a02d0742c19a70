// TAP state statements: ENDDR, ENDIR, STATE and TRST.
#include "jtag_io/adapter.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

using jtag::AdapterState;

void Player::read_end_state(AdapterState& end_state, std::string_view log_label) {
    // cleared first: at the end of the source read_token leaves the token as it was
    operand_token_.clear();
    reader_.read_token(operand_token_);
    if (const auto state = jtag::lookup_stable_state(operand_token_)) end_state = *state;
    else report_error(" must specify IRPAUSE, DRPAUSE, RESET, or IDLE");
    if (logging_enabled_) {
        log_text(log_label);
        log_line(jtag::adapter_state_name(end_state));
    }
}

void Player::do_enddr() { read_end_state(end_dr_state_, "END DR STATE = "); }

void Player::do_endir() { read_end_state(end_ir_state_, "END IR STATE = "); }

void Player::do_state() {
    AdapterState last = jtag::adapter_undefined;
    state_moves_.clear();
    while (!reader_.statement_ended()) {
        operand_token_.clear();
        reader_.read_token(operand_token_);
        if (const auto state = jtag::lookup_tap_state(operand_token_)) {
            // every named state is its own move, path states included
            last = jtag::tap_to_adapter_state[static_cast<std::size_t>(*state)];
            engine_.move_to(last);
            if (logging_enabled_) {
                state_moves_ += jtag::adapter_state_name(last);
                state_moves_ += ' ';
            }
        } else if (!operand_token_.empty()) {
            std::string message = "INVALID STATE \"";
            message += operand_token_;
            message += '"';
            report_error(message);
            while (!reader_.statement_ended()) reader_.read_token(operand_token_);
        }
    }
    if (!jtag::is_stable_adapter_state(last)) report_error("invalid STABLE STATE specified");
    if (logging_enabled_) {
        log_text("STATE MOVES = ");
        log_line(state_moves_);
    }
}

void Player::do_trst() {
    if (trst_absent_) {
        // nothing is read: the command loop meets the rest of the statement
        report_error("TRST previously defined as ABSENT");
        return;
    }
    operand_token_.clear();
    reader_.read_token(operand_token_);
    if (operand_token_ == "ON") engine_.trst(1);
    else if (operand_token_ == "OFF") engine_.trst(0);
    else if (operand_token_ == "Z") report_error("Tristate of TRST not supported");
    else if (operand_token_ == "ABSENT") trst_absent_ = true;
}

}  // namespace tapsmith::svf
