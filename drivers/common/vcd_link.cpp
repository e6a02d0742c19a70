// The link that feeds the VCD dump.
#include "vcd_link.hpp"

#include <algorithm>
#include <cstring>

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::driver_kit {

using jtag_vocabulary::bit_at;

VcdLink::VcdLink(Link& inner, VcdWriter& writer, const BelievedState& believed)
    : inner_(inner), writer_(writer), believed_(believed), pending_(max_pending), scratch_(chunk_bits / 8),
      tdi_copy_(chunk_bits / 8), ones_(chunk_bits / 8, 0xff) {}

void VcdLink::assume(TapState state) { believed_.assume(state); }

void VcdLink::add(std::uint32_t count, const std::uint8_t* tdi, bool tdi_high, std::uint8_t* tdo, bool tms,
                  bool last_tms) {
    const std::size_t bytes = (count + 7) / 8;
    if (pending_size_ == max_pending || (tdo == nullptr && scratch_used_ + bytes > scratch_.size()) ||
        (tdi != nullptr && tdi_used_ + bytes > tdi_copy_.size()))
        write_out();
    if (tdo == nullptr) {
        tdo = scratch_.data() + scratch_used_;
        scratch_used_ += bytes;
    }
    // The caller's TDI is gone after its call; the cycles are written at a later flush.
    if (tdi != nullptr) {
        std::memcpy(tdi_copy_.data() + tdi_used_, tdi, bytes);
        tdi = tdi_copy_.data() + tdi_used_;
        tdi_used_ += bytes;
    }
    inner_.shift_tdi(count, tdi_high ? ones_.data() : tdi, tdo, tms, last_tms);
    pending_[pending_size_++] = {count, tdi, tdo, tdi_high, tms, last_tms, false, false};
}

void VcdLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    // Runs of equal TMS become shifts of their own.
    std::uint32_t start = 0;
    while (start < count) {
        const bool level = bit_at(tms, start);
        std::uint32_t end = start + 1;
        while (end < count && end - start < chunk_bits && bit_at(tms, end) == level) ++end;
        add(end - start, nullptr, tdi, nullptr, level, level);
        start = end;
    }
}

void VcdLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) {
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t part = std::min(count - done, chunk_bits);
        const bool last = done + part == count;
        add(part, tdi == nullptr ? nullptr : tdi + done / 8, false, tdo == nullptr ? nullptr : tdo + done / 8, tms,
            last ? last_tms : tms);
        done += part;
    }
}

void VcdLink::idle(std::uint32_t count, bool tms) {
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t part = std::min(count - done, chunk_bits);
        add(part, nullptr, false, nullptr, tms, tms);
        done += part;
    }
}

void VcdLink::set_trst(bool active) {
    if (pending_size_ == max_pending) write_out();
    inner_.set_trst(active);
    pending_[pending_size_++] = {0, nullptr, nullptr, false, false, false, true, active};
}

bool VcdLink::write_out() {
    const bool done = inner_.flush();
    // Cycles of a lost link never completed; they are not written.
    for (std::size_t p = 0; done && p < pending_size_; ++p) {
        const Pending& c = pending_[p];
        if (c.trst) {
            believed_.hold_in_reset(c.trst_active);
            continue;
        }
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const bool tms = i + 1 == c.count ? c.last_tms : c.tms;
            believed_.step(tms);
            writer_.cycle(tms, c.tdi_high || (c.tdi != nullptr && bit_at(c.tdi, i)), bit_at(c.tdo, i),
                          believed_.state());
        }
    }
    pending_size_ = 0;
    scratch_used_ = 0;
    tdi_used_ = 0;
    return follow_inner() && done;
}

bool VcdLink::follow_inner() {
    if (inner_.lost()) lose(inner_.problem());
    return !lost();
}

bool VcdLink::check() {
    inner_.check();
    return follow_inner();
}

bool VcdLink::flush() {
    const bool done = write_out();
    writer_.flush();
    return done;
}

bool VcdLink::confirm() {
    const bool done = flush() && inner_.confirm();
    return follow_inner() && done;
}

std::uint32_t VcdLink::set_frequency(std::uint32_t hz) {
    write_out();
    const std::uint32_t made = inner_.set_frequency(hz);
    writer_.set_frequency(made);
    follow_inner();
    return made;
}

}  // namespace tapsmith::driver_kit
