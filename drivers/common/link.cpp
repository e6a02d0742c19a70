// The bit-bang link's vector calls, one cycle at a time.
#include "link.hpp"

#include "bits.hpp"

namespace tapsmith::driver_kit {

void BitBangLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    for (std::uint32_t i = 0; i < count; ++i) cycle(bit_at(tms, i), tdi, nullptr, 0);
}

void BitBangLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms,
                            bool last_tms) {
    for (std::uint32_t i = 0; i < count; ++i)
        cycle(i + 1 == count ? last_tms : tms, tdi != nullptr && bit_at(tdi, i), tdo, i);
}

void BitBangLink::idle(std::uint32_t count, bool tms) {
    for (std::uint32_t i = 0; i < count; ++i) cycle(tms, false, nullptr, 0);
}

}  // namespace tapsmith::driver_kit
