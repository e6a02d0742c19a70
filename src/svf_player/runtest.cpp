// RUNTEST: run-test parameters, pulse trains and precise waits.
#include <charconv>
#include <cmath>

#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view run_count_range_message = "RUN COUNT out of range, must be 0 <= x <= 4294967295";

// Rounds to the nearest integer, halves to the even neighbour (0.5 gives 0, 1.5 gives 2),
// whatever rounding mode the floating-point unit is in.
double round_half_even(double x) {
    const double floor = std::floor(x);
    const double fraction = x - floor;
    if (fraction > 0.5) return floor + 1.0;
    if (fraction < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

}  // namespace

std::optional<double> convert_float_token(std::string_view token) {
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const std::size_t mantissa_start = i;
    std::size_t digits = 0;
    while (i < token.size() && is_digit(token[i])) ++i, ++digits;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && is_digit(token[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < token.size() && is_digit(token[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != token.size()) return std::nullopt;

    // from_chars takes a "-" but no "+"
    const char* first = token.data() + mantissa_start;
    const char* last = token.data() + token.size();
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc{} || result.ptr != last) return std::nullopt;
    return token.front() == '-' ? -value : value;
}

bool is_runtest_number(std::string_view token) {
    return convert_integer_token(token).has_value() || convert_float_token(token).has_value();
}

bool Player::parse_runtest_number(std::string_view token, bool is_time, std::uint32_t& value) {
    value = 0;
    if (const auto integer = convert_integer_token(token)) {
        // a count written as a negative integer would be taken as its 32-bit pattern, a wait
        // of some 71 minutes: refused
        if (!is_time && token.front() == '-' && *integer != 0) {
            report_error(run_count_range_message);
            return false;
        }
        value = *integer;  // integers are not scaled, for a time neither
        return true;
    }
    const auto number = convert_float_token(token);
    if (!number) return false;
    double x = *number;
    if (is_time) {
        x *= 1000.0;  // seconds to milliseconds
        if (x < 0.0) x = 1.0;
    } else {
        report_error("RUN COUNT must be unsigned decimal integer");
    }
    const double rounded = round_half_even(x);
    if (rounded > 4294967295.0) {
        if (!is_time) {
            report_error(run_count_range_message);
            return false;
        }
        // a time is never waited for ("RUNTEST by TIME not yet implemented"); the largest
        // value keeps it non-zero
        value = 0xFFFF'FFFFu;
        return true;
    }
    if (rounded < 0.0) {
        report_error(run_count_range_message);
        return false;
    }
    value = static_cast<std::uint32_t>(rounded);
    return true;
}

void Player::do_runtest() {
    if (full_svf_) {
        do_runtest_full();
        return;
    }
    RuntestParameters& r = runtest_;

    std::size_t n = 0;
    while (!reader_.statement_ended() && n < runtest_slots_.size()) {
        // cleared first: at the end of the source read_token leaves the token as it was
        runtest_slots_[n].clear();
        reader_.read_token(runtest_slots_[n]);
        ++n;
    }
    r.run_count = 0;
    r.min_time = 0;

    // a look-ahead past the last token read sees an empty token
    const auto slot = [&](std::size_t p) { return p < n ? std::string_view(runtest_slots_[p]) : std::string_view(); };

    std::size_t p = 0;
    while (p < n) {
        const std::string_view token = slot(p);
        if (jtag::lookup_tap_state(token)) {
            const auto state = jtag::lookup_stable_state(token);
            if (!state) {
                report_error("Invalid RUNTEST run-state specified");
                return;
            }
            r.run_state = *state;
            p += 1;
        } else if (token == "SCK") {
            report_error("SYSTEM CLOCK not supported");
            r.tck_clock = false;
            return;
        } else if (token == "TCK") {
            p += 1;
        } else if (is_runtest_number(token)) {
            std::uint32_t value = 0;
            if (slot(p + 1) == "SEC") {
                if (!parse_runtest_number(token, true, value)) return;
                r.min_time = value;
                p += 2;
            } else {
                if (!parse_runtest_number(token, false, value)) return;
                r.run_count = value;
                p += 1;
            }
        } else if (token == "MAXIMUM") {
            // MAXIMUM and exactly one token after it; a "SEC" after that is a bad parameter
            report_error("time not yet implemented");
            p += 2;
        } else if (token == "ENDSTATE") {
            if (const auto state = jtag::lookup_stable_state(slot(p + 1))) r.end_state = *state;
            else report_error("Bad ENDSTATE specified");
            p += 2;
        } else if (token.empty()) {
            p += 1;
        } else {
            report_error("bad parameter in RUNTEST");
            return;
        }
    }

    if (logging_enabled_) {
        run::LogFile& log = log_;
        log.write("RUNTEST state: ");
        log.write(jtag::adapter_state_name(r.run_state));
        log.write("  count: ");
        log.write_number(r.run_count);
        log.write(r.tck_clock ? "  TCK  min_time: " : "  SCK  min_time: ");
        log.write_number(r.min_time);
        log.write(" [m]Sec  max_time: ");
        log.write_number(r.max_time);
        log.write(" [m]Sec  end_state: ");
        log.write(jtag::adapter_state_name(r.end_state));
        log.line_end();
    }

    if (reader_.met_binary()) return;  // binary bytes ended the statement: nothing is run
    engine_.move_to(r.run_state);
    if (r.min_time != 0 || r.max_time != 0) {
        // the TAP stays in the run state
        statistics_.full_svf_would_play = true;
        report_error("RUNTEST by TIME not yet implemented");
        return;
    }
    run_test_wait(r.run_count);
    engine_.move_to(r.end_state);
}

void Player::run_test_wait(std::uint32_t count) {
    if (host_.options().runtest_unit == run::RuntestUnit::Microseconds) engine_.wait_microseconds(count);
    else engine_.idle_pulses(count);
}

}  // namespace tapsmith::svf
