// Full SVF: FREQUENCY, RUNTEST by time and scans of any length, as FPGA and CPLD tools write
// them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "jtag_io/adapter.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

constexpr std::string_view run_count_range_message = "RUN COUNT out of range, must be 0 <= x <= 4294967295";

// The TCK of an entry of the TCK list in hertz; None gives 0.
constexpr std::uint32_t hz_of(run::TckSpeed tck) { return jtag_vocabulary::speed_code_hz(run::speed_code(tck)); }
// When no TCK is chosen the driver picks its own; waits count pulses at the fastest entry, so
// that a time in the run state is never clocked short.
constexpr std::uint32_t fastest_tck_hz = hz_of(run::TckSpeed::Mhz6);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The pulses that last `us` microseconds at `hz`, rounded up.
std::uint64_t pulses_for(std::uint64_t us, std::uint32_t hz) {
    // whole seconds and the rest apart, so that no product leaves 64 bits
    return us / 1'000'000 * hz + (us % 1'000'000 * hz + 999'999) / 1'000'000;
}

}  // namespace

std::optional<std::uint64_t> seconds_to_microseconds(std::string_view token) {
    // Exact decimal arithmetic: 1.00E-02 is 10000 microseconds, not 10000.000000000002.
    std::size_t i = 0;
    if (i < token.size() && token[i] == '+') ++i;
    std::string digits;
    int exponent = 0;  // value = digits * 10^exponent
    bool any_digit = false;
    for (; i < token.size() && is_digit(token[i]); ++i) {
        any_digit = true;
        if (!(digits.empty() && token[i] == '0')) digits += token[i];
    }
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && is_digit(token[i]); ++i) {
            any_digit = true;
            --exponent;
            if (!(digits.empty() && token[i] == '0')) digits += token[i];
        }
    }
    if (!any_digit) return std::nullopt;
    if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        if (i == token.size()) return std::nullopt;
        int e = 0;
        for (; i < token.size() && is_digit(token[i]); ++i) e = std::min(e * 10 + (token[i] - '0'), 100'000);
        exponent += negative ? -e : e;
    }
    if (i != token.size()) return std::nullopt;
    if (digits.empty()) return 0;
    // microseconds = digits * 10^(exponent + 6), rounded up; anything above 2^63 is "too long"
    const int scale = exponent + 6;
    constexpr std::uint64_t too_long = std::uint64_t{1} << 63;
    if (scale >= 0) {
        if (digits.size() + static_cast<std::size_t>(scale) > 19) return too_long;
        std::uint64_t value = 0;
        for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
        for (int k = 0; k < scale; ++k) value *= 10;
        return value;
    }
    const auto dropped = static_cast<std::size_t>(-scale);
    if (dropped >= digits.size()) return 1;  // a nonzero time below a microsecond
    const std::size_t kept = digits.size() - dropped;
    if (kept > 19) return too_long;
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < kept; ++k) value = value * 10 + static_cast<std::uint64_t>(digits[k] - '0');
    const bool remainder = digits.find_first_not_of('0', kept) != std::string::npos;
    return value + (remainder ? 1 : 0);
}

std::uint64_t Player::held_bytes() const {
    std::uint64_t held = reader_.digit_capacity();
    for (const ScanRecord* r :
         {&records_.hdr, &records_.hir, &records_.tdr, &records_.tir, &records_.sdr, &records_.sir})
        held += 5ull * r->capacity();
    return held;
}

bool Player::make_room(ScanRecord& record, std::uint32_t length) {
    const std::uint32_t bytes = bytes_for_bits(length);
    if (bytes <= record.capacity()) return true;
    const std::size_t digits = 2 * std::size_t{bytes} + 2;
    const std::uint64_t growth =
        record.growth_for(bytes) + (digits > reader_.digit_capacity() ? digits - reader_.digit_capacity() : 0);
    // Linux grants allocations it cannot keep: the limit is checked before anything is taken.
    bool room = held_bytes() + growth <= memory_limit_;
    if (room) {
        try {
            record.reserve(bytes);
            reader_.reserve_digits(digits);
        } catch (const std::bad_alloc&) {
            room = false;
        }
    }
    if (!room)
        report_error("not enough memory for a scan of " + std::to_string(length) + " bits", AfterError::SkipStatement);
    return room;
}

std::uint32_t Player::option_tck_hz() const {
    const run::TckSpeed tck = host_.options().tck;
    return tck == run::TckSpeed::None ? fastest_tck_hz : hz_of(tck);
}

void Player::restore_option_tck() {
    const run::TckSpeed tck = host_.options().tck;
    tck_hz_ = option_tck_hz();
    if (!syntax_pass()) engine_.set_speed(run::speed_code(tck));
    tck_changed_ = false;
}

void Player::do_frequency_full() {
    // The value and its unit, as ENDDR reads its state: what follows is the pass loop's.
    if (keyword_ended_statement_) {  // "FREQUENCY;": back to the Options page's TCK
        restore_option_tck();
        return;
    }
    frequency_token_.clear();
    reader_.read_token(frequency_token_);
    if (frequency_token_.empty() && reader_.statement_ended()) {  // "FREQUENCY ;"
        restore_option_tck();
        return;
    }
    unit_token_.clear();
    if (!reader_.statement_ended()) reader_.read_token(unit_token_);
    if (unit_token_ != "HZ") {
        report_error("FREQUENCY needs a value in HZ", AfterError::SkipStatement);
        return;
    }
    const std::string_view value = frequency_token_;
    const auto hz = convert_float_token(value);
    if (!hz || !(*hz > 0.0)) {
        report_error("Invalid FREQUENCY value");
        return;
    }
    if (syntax_pass()) return;

    // Never a faster clock than asked, and never faster than the Options page's TCK.
    const std::uint32_t option_hz = hz_of(host_.options().tck);
    const double target = option_hz == 0 ? *hz : std::min(*hz, static_cast<double>(option_hz));
    const auto whole_hz = static_cast<std::uint32_t>(std::min(std::floor(target), 4294967295.0));
    tck_changed_ = true;
    // A library without jtag_set_frequency gets the fastest entry of the TCK list not above it.
    const jtag::ScanEngine::TckLimit made = engine_.limit_tck(whole_hz);
    if (made.below_slowest) report_error("FREQUENCY " + frequency_token_ + " HZ is below the slowest TCK");
    tck_hz_ = made.hz;
}

std::optional<std::size_t> Player::read_runtest_slots_full() {
    std::size_t n = 0;
    bool too_many = false;
    while (!reader_.statement_ended()) {
        std::string& slot = runtest_slots_[std::min(n, runtest_slots_.size() - 1)];
        slot.clear();
        reader_.read_token(slot);
        if (slot.empty()) continue;  // a blank before the ";"
        if (n == runtest_slots_.size()) too_many = true;
        else ++n;
    }
    if (too_many) return std::nullopt;
    return n;
}

void Player::do_runtest_full() {
    RuntestParameters& r = runtest_;
    const std::optional<std::size_t> read = read_runtest_slots_full();
    if (!read) {
        report_error("bad parameter in RUNTEST");
        return;
    }
    const std::size_t n = *read;
    const auto slot = [&](std::size_t p) { return p < n ? std::string_view(runtest_slots_[p]) : std::string_view(); };

    std::size_t p = 0;
    std::optional<AdapterState> run_state;
    if (jtag::lookup_tap_state(slot(0))) {
        run_state = jtag::lookup_stable_state(slot(0));
        if (!run_state) {
            report_error("Invalid RUNTEST run-state specified");
            return;
        }
        p = 1;
    }
    // A count: any non-negative number, rounded up.
    const auto read_count = [&](std::string_view token, std::uint32_t& count) {
        const auto number = convert_float_token(token);
        if (!number || *number < 0.0 || std::ceil(*number) > 4294967295.0) {
            report_error(run_count_range_message);
            return false;
        }
        count = static_cast<std::uint32_t>(std::ceil(*number));
        return true;
    };
    const auto read_time = [&](std::string_view token, std::uint64_t& us) {
        const auto value = token.starts_with('-') ? std::nullopt : seconds_to_microseconds(token);
        if (!value) {
            report_error("RUNTEST time must be a number of seconds, 0 or more");
            return false;
        }
        if (*value > max_runtest_us) {
            report_error("RUNTEST time too long, at most 4294 SEC");
            return false;
        }
        us = *value;
        return true;
    };

    std::uint32_t count = 0;
    std::uint64_t min_us = 0;
    std::uint64_t max_us = 0;
    if (slot(p + 1) == "SCK") {
        report_error("SYSTEM CLOCK not supported");
        return;
    }
    if (slot(p + 1) == "TCK") {
        if (!read_count(slot(p), count)) return;
        p += 2;
    }
    if (slot(p + 1) == "SEC") {
        if (!read_time(slot(p), min_us)) return;
        p += 2;
        if (slot(p) == "MAXIMUM") {
            if (slot(p + 2) != "SEC") {
                report_error("bad parameter in RUNTEST");
                return;
            }
            if (!read_time(slot(p + 1), max_us)) return;  // read and accepted
            p += 3;
        }
    } else if (p == (run_state ? 1u : 0u)) {
        report_error("bad parameter in RUNTEST");  // neither a count nor a time
        return;
    }
    std::optional<AdapterState> end_state;
    if (slot(p) == "ENDSTATE") {
        end_state = jtag::lookup_stable_state(slot(p + 1));
        if (!end_state) {
            report_error("Bad ENDSTATE specified");
            return;
        }
        p += 2;
    }
    if (p != n) {
        report_error("bad parameter in RUNTEST");
        return;
    }

    if (run_state) r.run_state = *run_state;
    // The end state: ENDSTATE when given, else the run state when one is given, else the last.
    if (end_state) r.end_state = *end_state;
    else if (run_state) r.end_state = *run_state;
    r.run_count = count;
    r.min_time_us = min_us;
    r.max_time = 0;

    if (logging_enabled_) log_runtest_full();
    if (reader_.met_binary()) return;  // binary bytes ended the statement: nothing is run
    run_in_run_state();
}

void Player::log_runtest_full() {
    const RuntestParameters& r = runtest_;
    log_.write("RUNTEST state: ");
    log_.write(jtag::adapter_state_name(r.run_state));
    log_.write("  count: ");
    log_.write_number(r.run_count);
    log_.write("  TCK  min_time: ");
    log_.write_number(r.min_time_us);
    log_.write(" us  end_state: ");
    log_.write(jtag::adapter_state_name(r.end_state));
    log_.line_end();
}

void Player::run_in_run_state() {
    const RuntestParameters& r = runtest_;
    engine_.move_to(r.run_state);
    engine_.clock_for_at_least(std::max<std::uint64_t>(r.run_count, pulses_for(r.min_time_us, tck_hz_)), r.min_time_us);
    engine_.move_to(r.end_state);
}

}  // namespace tapsmith::svf
