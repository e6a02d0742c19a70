// Loops and operator prompts: LOOP, END_LOOP, USER_PROMPT and USER_QUERY.
#include "svf_player/player.hpp"

namespace tapsmith::svf {

void Player::do_loop() {
    LoopStack& loops = loops_;
    if (loops.top == max_open_loops - 1) {
        report_error("TOO MANY nested LOOPS");
        ++loops.refused;
        reader_.skip_to_line_end();
        return;
    }
    ++loops.top;
    const auto top = static_cast<std::size_t>(loops.top);
    // cleared first: at the end of the source read_token leaves the token as it was
    operand_token_.clear();
    reader_.read_token(operand_token_);

    if (operand_token_ == "TO_ESC") {
        loops.counts[top] = -1;
        reader_.skip_to_line_end();
        loops.positions[top] = reader_.position();
        if (!syntax_pass()) begin_esc_loop_display();
        host_.poll_events();
        return;
    }

    const auto count = convert_integer_token(operand_token_);
    if (count && static_cast<std::int32_t>(*count) >= 1) {
        loops.counts[top] = static_cast<std::int32_t>(*count);
    } else {
        report_error("LOOP COUNT value error, must be 1 <= x <= 2147483647");
        loops.counts[top] = 1;
    }
    reader_.skip_to_line_end();
    loops.positions[top] = reader_.position();
}

void Player::do_end_loop() {
    LoopStack& loops = loops_;
    host_.poll_events();  // an ESC pressed during the block is taken in here
    if (loops.top < 0) {
        report_error("END OF LOOP FOUND without previous LOOP COMMAND");
        reader_.skip_to_line_end();
        return;
    }
    if (loops.refused > 0) {
        // the END_LOOP of a LOOP refused for the depth: its block ran once
        --loops.refused;
        reader_.skip_to_line_end();
        return;
    }
    const auto top = static_cast<std::size_t>(loops.top);
    std::int32_t& count = loops.counts[top];

    if (count == -1 && (!control_.esc_loop_active || !control_.looping_window_active)) {
        control_.esc_loop_active = false;
        control_.looping_window_active = false;
        count = 0;
        if (!syntax_pass()) {
            host_.set_status("Running ...       ");
            end_esc_loop_display();
        }
    }
    if (count > 0) --count;
    if (count == 0) {
        --loops.top;
        reader_.skip_to_line_end();
    } else {
        // the end-of-source flag follows the position: a last END_LOOP may have exhausted it
        reader_.seek(loops.positions[top]);
    }
}

void Player::do_user_prompt() {
    // Both passes read the line the same way, so that they count the same lines and
    // statements; only the execute pass shows the box.
    const std::string text = reader_.read_quoted_text();
    if (syntax_pass()) return;
    // The operator sees the target as the statements before left it.
    engine_.flush();
    host_.show_message(run::MessageKind::Plain, text);
}

void Player::do_user_query() {
    const std::string text = reader_.read_quoted_text();
    if (syntax_pass()) return;
    engine_.flush();
    const bool yes = host_.ask_yes_no("User Query", text);
    std::string line = "Line ";
    line += std::to_string(reader_.line_number());
    line += ' ';
    line += text;
    line += yes ? " = YES" : " = NO";
    host_.report_line(line);
}

}  // namespace tapsmith::svf
