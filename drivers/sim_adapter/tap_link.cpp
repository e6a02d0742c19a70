// The built-in chain's link: cycles held, then clocked in their order.
#include "tap_link.hpp"

#include <algorithm>

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::sim {

using jtag_vocabulary::bit_at;

ChainLink::ChainLink(Chain& chain) : chain_(chain), tms_(play_at_bits / 8), tdi_(play_at_bits / 8) {}

void ChainLink::make_room(std::uint32_t count) {
    if (held_ >= play_at_bits) play();
    const std::size_t bytes = (std::size_t{held_} + count + 7) / 8;
    if (bytes > tms_.size()) {
        // One call longer than the rest of the buffer: grown once for it.
        tms_.resize(std::max(bytes, tms_.size() * 2));
        tdi_.resize(tms_.size());
    }
}

void ChainLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    make_room(count);
    for (std::uint32_t i = 0; i < count; ++i) hold(bit_at(tms, i), tdi);
}

void ChainLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) {
    make_room(count);
    if (tdo != nullptr) captures_.push_back({tdo, 0, held_, count});
    for (std::uint32_t i = 0; i < count; ++i) hold(i + 1 == count ? last_tms : tms, tdi != nullptr && bit_at(tdi, i));
}

void ChainLink::idle(std::uint32_t count, bool tms) {
    make_room(count);
    for (std::uint32_t i = 0; i < count; ++i) hold(tms, false);
}

void ChainLink::set_trst(bool active) { trst_changes_.push_back({held_, active}); }

bool ChainLink::flush() {
    play();
    return true;
}

void ChainLink::play() {
    std::size_t change = 0;
    std::size_t capture = 0;
    for (std::uint32_t i = 0; i < held_; ++i) {
        for (; change < trst_changes_.size() && trst_changes_[change].cycle == i; ++change)
            chain_.set_trst(trst_changes_[change].active);
        const bool out = chain_.clock(bit_at(tms_.data(), i), bit_at(tdi_.data(), i));
        while (capture < captures_.size() && captures_[capture].from + captures_[capture].count <= i) ++capture;
        if (capture < captures_.size() && captures_[capture].from <= i) {
            const driver_kit::Capture& c = captures_[capture];
            jtag_vocabulary::put_bit(c.tdo, c.index + (i - c.from), out);
        }
    }
    for (; change < trst_changes_.size(); ++change) chain_.set_trst(trst_changes_[change].active);
    held_ = 0;
    captures_.clear();
    trst_changes_.clear();
}

}  // namespace tapsmith::sim
