// The bit-bang link's vector calls, one cycle at a time, and the link that never came up.
#include "link.hpp"

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::driver_kit {

using jtag_vocabulary::bit_at;

void BitBangLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    for (std::uint32_t i = 0; i < count; ++i) cycle(bit_at(tms, i), tdi, nullptr, 0);
}

void BitBangLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) {
    for (std::uint32_t i = 0; i < count; ++i)
        cycle(i + 1 == count ? last_tms : tms, tdi != nullptr && bit_at(tdi, i), tdo, i);
}

void BitBangLink::idle(std::uint32_t count, bool tms) {
    for (std::uint32_t i = 0; i < count; ++i) cycle(tms, false, nullptr, 0);
}

namespace {

class LostLink final : public Link {
public:
    explicit LostLink(const std::string& why) { lose(why); }
    void shift_tms(std::uint32_t, const std::uint8_t*, bool) override {}
    void shift_tdi(std::uint32_t, const std::uint8_t*, std::uint8_t*, bool, bool) override {}
    void idle(std::uint32_t, bool) override {}
    void set_trst(bool) override {}
    bool flush() override { return false; }
};

}  // namespace

std::unique_ptr<Link> lost_link(const std::string& why) { return std::make_unique<LostLink>(why); }

}  // namespace tapsmith::driver_kit
