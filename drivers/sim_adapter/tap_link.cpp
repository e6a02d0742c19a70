// The built-in chain's link.
#include "tap_link.hpp"

#include "bits.hpp"

namespace tapsmith::sim {

void ChainLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    for (std::uint32_t i = 0; i < count; ++i) chain_.clock(driver_kit::bit_at(tms, i), tdi);
}

void ChainLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms,
                          bool last_tms) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool out = chain_.clock(i + 1 == count ? last_tms : tms, tdi != nullptr && driver_kit::bit_at(tdi, i));
        if (tdo != nullptr) driver_kit::put_bit(tdo, i, out);
    }
}

void ChainLink::idle(std::uint32_t count, bool tms) {
    for (std::uint32_t i = 0; i < count; ++i) chain_.clock(tms, false);
}

}  // namespace tapsmith::sim
