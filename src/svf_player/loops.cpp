// Loops and operator prompts: LOOP, END_LOOP, USER_PROMPT, USER_QUERY and the rest-of-line
// readers they share.
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

// The longest prompt or query text kept; characters beyond it are read and dropped.
constexpr std::size_t max_prompt_text = 4096;

}  // namespace

void Player::skip_to_line_end() {
    PlayerState& s = state_;
    // A line feed that ended the last token was consumed with it: that line is over already.
    if (s.token_ended_by_line_feed) return;
    std::uint8_t ch = ' ';
    skip_rest_of_line(ch);
}

std::string Player::read_quoted_text() {
    PlayerState& s = state_;
    std::string text;
    if (s.token_ended_by_line_feed) return text;  // the line ended with the keyword

    std::uint8_t ch = ' ';
    while (ch != '\n' && ch != '"' && !s.source_eof) read_char(ch);
    if (s.source_eof || ch == '\n') return text;  // no opening quote on the line

    read_char(ch);
    // an empty pair of quotes: the rest of the line is left to the reader
    if (ch == '"') return text;

    while (ch != '\n' && ch != '"' && !s.source_eof) {
        if (text.size() < max_prompt_text) text.push_back(static_cast<char>(ch));
        read_char(ch);
    }
    // a text left unclosed at a CR LF line end reads as at an LF one
    if (ch == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
    skip_rest_of_line(ch);
    return text;
}

void Player::do_loop() {
    PlayerState& s = state_;
    if (s.loop_top == max_open_loops - 1) {
        report_error(1, "TOO MANY nested LOOPS");
        skip_to_line_end();
        return;
    }
    ++s.loop_top;
    const auto top = static_cast<std::size_t>(s.loop_top);
    // cleared first: at the end of the source read_token leaves the token as it was
    operand_token_.clear();
    read_token(operand_token_);

    if (operand_token_ == "TO_ESC") {
        s.loop_counts[top] = -1;
        skip_to_line_end();
        s.loop_positions[top] = s.source_file.position();
        if (!s.syntax_pass) begin_esc_loop_display();
        host_.poll_events();
        return;
    }

    const auto count = convert_integer_token(operand_token_);
    if (count && static_cast<std::int32_t>(*count) >= 1) {
        s.loop_counts[top] = static_cast<std::int32_t>(*count);
    } else {
        report_error(1, "LOOP COUNT value error, must be 1 <= x <= 2147483647");
        s.loop_counts[top] = 1;
    }
    skip_to_line_end();
    s.loop_positions[top] = s.source_file.position();
}

void Player::do_end_loop() {
    PlayerState& s = state_;
    host_.poll_events();  // an ESC pressed during the block is taken in here
    if (s.loop_top < 0) {
        report_error(1, "END OF LOOP FOUND without previous LOOP COMMAND");
        skip_to_line_end();
        return;
    }
    const auto top = static_cast<std::size_t>(s.loop_top);
    std::int32_t& count = s.loop_counts[top];

    if (count == -1 && (!s.esc_loop_active || !s.looping_window_active)) {
        s.esc_loop_active = false;
        s.looping_window_active = false;
        count = 0;
        if (!s.syntax_pass) {
            host_.set_status("Running ...       ");
            end_esc_loop_display();
        }
    }
    if (count > 0) --count;
    if (count == 0) {
        --s.loop_top;
        skip_to_line_end();
    } else {
        // the end-of-source flag follows the position: a last END_LOOP may have exhausted it
        s.source_file.seek(s.loop_positions[top], s.source_eof);
    }
}

void Player::do_user_prompt() {
    // Both passes read the line the same way, so that they count the same lines and
    // statements; only the execute pass shows the box.
    const std::string text = read_quoted_text();
    if (!state_.syntax_pass) host_.show_message(MessageKind::Plain, text);
}

void Player::do_user_query() {
    const std::string text = read_quoted_text();
    if (state_.syntax_pass) return;
    const bool yes = host_.ask_yes_no("User Query", text);
    std::string line = "Line ";
    line += std::to_string(state_.line_number);
    line += ' ';
    line += text;
    line += yes ? " = YES" : " = NO";
    report_line(line);
}

}  // namespace tapsmith::svf
