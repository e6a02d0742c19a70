// ScanEngine: scans, comparisons, pulses and waits.
#include "jtag/scan_engine.hpp"

#include <algorithm>
#include <cstring>

#include "jtag/bit_owners.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/clock.hpp"

namespace tapsmith::jtag {

namespace {

// The scan kind that goes on in the shift state the TAP stands in: the last piece of a part,
// and a scan continued by a player.
constexpr std::uint8_t continue_shift_state = jtag_vocabulary::code_of(jtag_vocabulary::ScanKind::Continue);

// Before a scan: a compared part's spare bits above its length are cleared.
void prepare_capture(ScanRecord& record) {
    if (is_compared(record)) clear_spare_captured_bits(record);
}

}  // namespace

PulsePieces pulse_pieces(std::uint32_t count) { return pulse_pieces(count, pulse_piece_size); }

PulsePieces pulse_pieces(std::uint32_t count, std::uint32_t piece) {
    if (count <= piece) return {0, static_cast<std::uint16_t>(count)};
    const std::uint32_t full = (count - 1) / piece;
    return {full, static_cast<std::uint16_t>(count - full * piece)};
}

WaitPlan plan_wait(std::uint32_t cycles, std::uint32_t us, std::uint32_t ceiling_hz) {
    if (ceiling_hz == 0 || us == 0 || us > clocked_wait_limit_us) return {cycles, us, false};
    // At most clocked_wait_limit_us * 2^32 / 10^6 pulses: the product and the count fit.
    static_assert(clocked_wait_limit_us < 1'000'000);
    const std::uint64_t timed = (std::uint64_t{us} * ceiling_hz + 999'999) / 1'000'000;
    return {static_cast<std::uint32_t>(std::max<std::uint64_t>(cycles, timed)), 0, true};
}

namespace {

// True when `a` and `b` agree wherever `mask` is set over their first `bytes` bytes.
bool equal_under_mask(std::size_t bytes, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* mask) {
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {  // eight bytes at a time
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::uint64_t care = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::memcpy(&care, mask + i, 8);
        if (((x ^ y) & care) != 0) return false;
    }
    for (; i < bytes; ++i)
        if (((a[i] ^ b[i]) & mask[i]) != 0) return false;
    return true;
}

}  // namespace

bool part_matches(const ScanRecord& record) {
    const std::size_t bytes = std::min<std::size_t>(bytes_for_bits(record.length), record.tdo.size());
    return equal_under_mask(bytes, record.tdo.data(), record.captured.data(), record.mask.data());
}

bool differs_from_captured(const ScanRecord& record, std::span<const std::uint8_t> bits) {
    const std::size_t bytes =
        std::min<std::size_t>({bytes_for_bits(record.length), record.captured.size(), bits.size()});
    return !equal_under_mask(bytes, bits.data(), record.captured.data(), record.mask.data());
}

bool ScanEngine::connected() const { return adapter_.connection_state() != jtag_io::connection_not_connected; }

bool ScanEngine::check_link() {
    if (dry_run_ || adapter_.adapter_check_error() == 0) return false;
    adapter_.adapter_connection_lost();
    return true;
}

void ScanEngine::flush() {
    if (dry_run_ || !adapter_.streams()) return;
    adapter_.flush();
    wire_reached();
}

void ScanEngine::trst(std::uint8_t level) {
    if (dry_run_) return;
    adapter_.adapter_trst(level);
    work_held();
    if (level == 1 && chain_bits_ != nullptr) chain_bits_->reset();
}

bool ScanEngine::set_frequency(std::uint32_t hz) {
    if (dry_run_) return false;
    work_held();
    return adapter_.set_frequency(hz);
}

void ScanEngine::set_speed(std::uint16_t speed_code) {
    if (dry_run_) return;
    adapter_.set_speed(speed_code);
    work_held();
}

ScanEngine::TckLimit ScanEngine::limit_tck(std::uint32_t hz) {
    if (hz > 0 && set_frequency(hz)) return {hz, false};
    // The list runs from the fastest entry (code 1) to the slowest.
    auto code = static_cast<std::uint16_t>(jtag_vocabulary::speed_code_count);
    while (code > 1 && jtag_vocabulary::speed_code_hz(static_cast<std::uint16_t>(code - 1)) <= hz) --code;
    set_speed(code);
    const std::uint32_t made = jtag_vocabulary::speed_code_hz(code);
    return {made, made > hz};
}

void ScanEngine::follow_options() {
    if (!dry_run_) adapter_.follow_options();
}

void ScanEngine::start_signal_dump(const std::string& path) {
    if (!dry_run()) adapter_.start_signal_dump(path);
}

static_assert(no_signal_dump_note.substr(no_signal_dump_prefix.size()) == jtag_io::no_jtag_set_vcd);

std::string ScanEngine::stop_signal_dump() {
    if (dry_run()) return {};
    if (adapter_.streams()) {
        // The last cycles of the pass are on the wire before the pass is called finished.
        flush();
        if (adapter_.link_lost()) adapter_.adapter_connection_lost();
    }
    const std::string problem = adapter_.stop_signal_dump();
    return problem.empty() ? problem : std::string(no_signal_dump_prefix) + problem;
}

void ScanEngine::scan(ScanRegister which, const ScanParts& parts, AdapterState end_state) {
    if (dry_run_) return;
    if (which == ScanRegister::Instruction && chain_bits_ != nullptr) chain_bits_->instruction_scan(parts);
    const auto kind = static_cast<std::uint8_t>(which);
    ScanRecord& header = parts.header;
    ScanRecord& data = parts.data;
    ScanRecord& trailer = parts.trailer;
    const bool capture_data = is_compared(data) || read_back_;
    std::uint8_t* const data_capture = capture_data ? data.captured.data() : nullptr;
    for (ScanRecord* r : {&header, &trailer})
        if (r->length != 0) prepare_capture(*r);
    if (capture_data) clear_spare_captured_bits(data);
    if (header.length == 0 && trailer.length == 0 && data.length < direct_scan_limit) {
        if (data_capture != nullptr)
            adapter_.adapter_scan_io(kind, data.length, data.tdi.data(), data_capture, end_state);
        else adapter_.adapter_scan_out(kind, static_cast<std::uint16_t>(data.length), data.tdi.data(), end_state);
        note_link(data_capture != nullptr);
        return;
    }
    const auto part_send = [](ScanRecord& r) -> const std::uint8_t* { return r.length != 0 ? r.tdi.data() : nullptr; };
    const auto part_capture = [](ScanRecord& r) -> std::uint8_t* {
        return r.length != 0 && is_compared(r) ? r.captured.data() : nullptr;
    };
    std::uint8_t* const header_capture = part_capture(header);
    std::uint8_t* const trailer_capture = part_capture(trailer);
    adapter_scan(kind, header.length, part_send(header), header_capture, data.length, data.tdi.data(), data_capture,
                 trailer.length, part_send(trailer), trailer_capture, end_state);
    note_link(header_capture != nullptr || data_capture != nullptr || trailer_capture != nullptr);
}

void ScanEngine::keep_first_try(const ScanParts& parts) {
    const ScanRecord* records[] = {&parts.header, &parts.data, &parts.trailer};
    for (std::size_t k = 0; k < first_try_.captured.size(); ++k) {
        const ScanRecord& r = *records[k];
        std::vector<std::uint8_t>& kept = first_try_.captured[k];
        const std::size_t bytes = std::min<std::size_t>(bytes_for_bits(r.length), r.captured.size());
        // assign keeps the capacity: the buffer only grows, to the longest part kept
        if (r.length == 0 || !is_compared(r)) kept.clear();
        else kept.assign(r.captured.begin(), r.captured.begin() + static_cast<std::ptrdiff_t>(bytes));
    }
}

void ScanEngine::note_link(bool captured) {
    // Only a scan whose bits are compared needs the answer before the statement ends.
    link_lost_ = captured && !dry_run_ && adapter_.link_lost();
    if (captured) wire_reached();
    else work_held();
}

void ScanEngine::shift_in_place(ScanRecord& data) {
    if (dry_run_) return;
    prepare_capture(data);
    const std::uint8_t* send = data.tdi.data();
    std::uint8_t* capture = is_compared(data) ? data.captured.data() : nullptr;
    const bool captured = capture != nullptr;
    std::uint32_t remaining = data.length;
    while (remaining > 0) {
        const std::uint32_t piece = std::min(remaining, jtag_vocabulary::scan_piece_bits);
        adapter_.adapter_scan_only(static_cast<std::uint16_t>(piece), send, capture);
        remaining -= piece;
        send += piece / 8;
        if (capture != nullptr) capture += piece / 8;
    }
    note_link(captured);
}

void ScanEngine::continue_scan(ScanRecord& data, AdapterState end_state) {
    // The composite scan with no register chosen moves nowhere first: it continues the shift
    // state, hands the data over in pieces and lets only the last piece leave the state.
    if (dry_run_) return;
    prepare_capture(data);
    std::uint8_t* capture = is_compared(data) ? data.captured.data() : nullptr;
    adapter_scan(continue_shift_state, 0, nullptr, nullptr, data.length, data.tdi.data(), capture, 0, nullptr, nullptr,
                 end_state);
    note_link(capture != nullptr);
}

void ScanEngine::clock_out_of_shift(AdapterState end_state) {
    static constexpr std::uint8_t zero_bit = 0;
    if (dry_run_) return;
    adapter_.adapter_scan_out(continue_shift_state, 1, &zero_bit, end_state);
    work_held();
}

void ScanEngine::move_to(AdapterState state) {
    if (dry_run_) return;
    adapter_.adapter_state_move(state);
    work_held();
    if (state == adapter_tlr && chain_bits_ != nullptr) chain_bits_->reset();
}

void ScanEngine::scan_part(std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture, bool last,
                           std::uint8_t end_state) {
    constexpr std::uint32_t piece_bits = jtag_vocabulary::scan_piece_bits;
    while (count > piece_bits) {
        adapter_.adapter_scan_only(static_cast<std::uint16_t>(piece_bits), send, capture);
        piece_done(piece_bits);
        count -= piece_bits;
        if (send != nullptr) send += piece_bits / 8;
        if (capture != nullptr) capture += piece_bits / 8;
    }
    const auto rest = static_cast<std::uint16_t>(count);
    if (!last) adapter_.adapter_scan_only(rest, send, capture);
    else if (capture != nullptr) adapter_.adapter_scan_io(continue_shift_state, rest, send, capture, end_state);
    else adapter_.adapter_scan_out(continue_shift_state, rest, send, end_state);
}

void ScanEngine::piece_done(std::uint32_t bits) {
    scan_done_ += bits;
    if (poll_ != nullptr && scan_total_ > progress_scan_bits && ++scan_pieces_ % progress_piece_interval == 0)
        poll_->scan_progress(scan_done_, scan_total_);
}

void ScanEngine::adapter_scan(std::uint8_t select, std::uint32_t header_count, const std::uint8_t* header_send,
                              std::uint8_t* header_capture, std::uint32_t data_count, const std::uint8_t* data_send,
                              std::uint8_t* data_capture, std::uint32_t trailer_count, const std::uint8_t* trailer_send,
                              std::uint8_t* trailer_capture, std::uint8_t end_state) {
    if (dry_run_) return;
    if (select == code_of(jtag_vocabulary::ScanKind::Instruction)) adapter_.adapter_state_move(adapter_scan_ir);
    else if (select == code_of(jtag_vocabulary::ScanKind::Data)) adapter_.adapter_state_move(adapter_scan_dr);

    scan_total_ = std::uint64_t{header_count} + data_count + trailer_count;
    scan_done_ = 0;
    scan_pieces_ = 0;
    // Summed in 64 bits: counts near 2^32 must not wrap to 0 and make an earlier part the last.
    if (header_count > 0)
        scan_part(header_count, header_send, header_capture, std::uint64_t{data_count} + trailer_count == 0, end_state);
    if (data_count > 0) scan_part(data_count, data_send, data_capture, trailer_count == 0, end_state);
    if (trailer_count > 0) scan_part(trailer_count, trailer_send, trailer_capture, true, end_state);
}

namespace {

// Says when a pulse train is due to let the front end process its events: once
// poll_interval_us have passed on the platform clock since it began or last did, or at every
// piece when there is no counter.
class PollTimer {
public:
    explicit PollTimer(platform::Clock& clock) : clock_(clock) {
        std::int64_t frequency = 0;
        if (clock_.counter_frequency(frequency) && frequency > 0) {
            interval_ = frequency / 1'000'000 * poll_interval_us + frequency % 1'000'000 * poll_interval_us / 1'000'000;
            last_ = clock_.counter();
        }
    }
    bool due() {
        if (interval_ == 0) return true;
        const std::int64_t now = clock_.counter();
        if (now - last_ < interval_) return false;
        last_ = now;
        return true;
    }

private:
    platform::Clock& clock_;
    std::int64_t interval_ = 0;  // counter ticks; 0 without a counter
    std::int64_t last_ = 0;
};

}  // namespace

void ScanEngine::idle_pulses(std::uint32_t count) { pulses_in_pieces(count, pulse_piece_size); }

void ScanEngine::pulses_in_pieces(std::uint32_t count, std::uint32_t piece) {
    if (dry_run() || abort_requested()) return;
    work_held();
    const PulsePieces pieces = pulse_pieces(count, piece);
    if (pieces.full > 0) {
        PollTimer timer(clock_);
        for (std::uint32_t i = 0; i < pieces.full; ++i) {
            adapter_.adapter_scan_only(static_cast<std::uint16_t>(piece), nullptr, nullptr);
            if (timer.due() && aborted_after_poll()) return;
        }
    }
    adapter_.adapter_scan_only(pieces.last, nullptr, nullptr);
}

void ScanEngine::clock_for_at_least(std::uint64_t pulses, std::uint64_t min_us) {
    if (dry_run() || abort_requested()) return;
    std::int64_t frequency = 0;
    // Work held before the pulses goes out with them: they begin some time after now.
    const bool start_known = !(work_held_ && adapter_.streams());
    const bool timed = clock_.counter_frequency(frequency) && frequency > 0;
    const std::int64_t start = timed ? clock_.counter() : 0;
    do {
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(pulses, 0xFFFF'FFFFu));
        idle_pulses(piece);
        pulses -= piece;
    } while (pulses > 0 && !abort_requested());
    if (min_us == 0 || abort_requested()) return;
    const std::uint64_t elapsed_us =
        timed && start_known ? static_cast<std::uint64_t>((clock_.counter() - start) * 1'000'000 / frequency) : 0;
    if (elapsed_us < min_us)
        wait_microseconds(static_cast<std::uint32_t>(std::min<std::uint64_t>(min_us - elapsed_us, 0xFFFF'FFFFu)));
}

void ScanEngine::wait_in_state(std::uint32_t cycles, std::uint32_t us) {
    const bool ask = us != 0 && !dry_run() && !abort_requested();
    const WaitPlan plan = plan_wait(cycles, us, ask ? adapter_.tck_ceiling_hz() : 0);
    if (plan.clocked) pulses_in_pieces(plan.pulses, clocked_wait_piece_size);
    else if (plan.pulses == 0) wait_microseconds(plan.clock_us);
    else clock_for_at_least(plan.pulses, plan.clock_us);
}

bool ScanEngine::sleep_polling(std::uint32_t ms) {
    constexpr std::uint32_t piece_ms = poll_interval_us / 1000;
    if (ms <= piece_ms || poll_ == nullptr) {
        clock_.sleep_ms(ms);
        return true;
    }
    // The front end is polled between the pieces, not after the last.
    std::int64_t frequency = 0;
    if (!clock_.counter_frequency(frequency) || frequency <= 0) {
        for (;;) {
            const std::uint32_t piece = std::min(ms, piece_ms);
            clock_.sleep_ms(piece);
            ms -= piece;
            if (ms == 0) return true;
            if (aborted_after_poll()) return false;
        }
    }
    // The counter decides when the sleep is over, so that the time the front end takes is
    // part of it and the wait is not longer by every poll.
    const std::int64_t piece_ticks = frequency / 1000 * piece_ms + frequency % 1000 * piece_ms / 1000;
    const std::int64_t total_ticks = frequency / 1000 * ms + frequency % 1000 * ms / 1000;
    const std::int64_t start = clock_.counter();
    const auto left = [&] { return total_ticks - (clock_.counter() - start); };
    for (std::int64_t rest = total_ticks; rest > 0; rest = left()) {
        // below one piece the rest is rounded up to whole milliseconds
        clock_.sleep_ms(rest >= piece_ticks ? piece_ms
                                            : static_cast<std::uint32_t>((rest * 1000 + frequency - 1) / frequency));
        if (left() <= 0) return true;
        if (aborted_after_poll()) return false;
    }
    return true;
}

void ScanEngine::wait_microseconds(std::uint32_t us) {
    if (us == 0 || abort_requested()) return;
    // The wait is for the work before it: it begins once that is done on the wire.
    flush();
    clock_.begin_timer_period();
    bool aborted = false;
    if (us > 3000) {
        // sleep all but the last 2000 to 2999 microseconds
        const std::uint32_t sleep_ms = us / 1000 - 2;
        aborted = !sleep_polling(sleep_ms);
        us -= sleep_ms * 1000;
    }
    if (!aborted) {
        std::int64_t frequency = 0;
        if (clock_.counter_frequency(frequency) && frequency > 0) {
            const std::int64_t start = clock_.counter();
            while ((clock_.counter() - start) * 1'000'000 / frequency <= static_cast<std::int64_t>(us)) {
            }
        } else {
            clock_.sleep_ms((us + 999) / 1000);
        }
    }
    clock_.end_timer_period();
}

}  // namespace tapsmith::jtag
