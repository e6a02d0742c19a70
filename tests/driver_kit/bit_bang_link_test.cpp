// The bit-bang link's vector calls: one cycle each, with TMS, TDI and the TDO bit's place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jtag_io/bit_vector.hpp"
#include "link.hpp"

namespace tapsmith::driver_kit {
namespace {

using jtag_vocabulary::put_bit;

// Writes each cycle as "TMS TDI" digits, with "+i" where TDO goes to bit i; TDO is TDI negated.
class CycleRecorder final : public BitBangLink {
public:
    void cycle(bool tms, bool tdi, std::uint8_t* tdo, std::uint32_t index) override {
        cycles.push_back(std::string(tms ? "1" : "0") + (tdi ? "1" : "0") +
                         (tdo != nullptr ? "+" + std::to_string(index) : ""));
        if (tdo != nullptr) put_bit(tdo, index, !tdi);
    }
    void set_trst(bool) override {}
    bool flush() override { return true; }

    std::vector<std::string> cycles;
};

using Cycles = std::vector<std::string>;

TEST(BitBangLink, turns_each_vector_call_into_its_cycles) {
    const std::uint8_t tms_bits[] = {0x03};  // 1, 1, 0
    const std::uint8_t tdi_bits[] = {0x05};  // 1, 0, 1
    struct Case {
        const char* what;
        void (*call)(CycleRecorder&, std::uint8_t* tdo, const std::uint8_t* tms, const std::uint8_t* tdi);
        Cycles cycles;
    };
    const Case cases[] = {
        {"TMS bits, TDI high",
         [](CycleRecorder& l, std::uint8_t*, const std::uint8_t* tms, const std::uint8_t*) {
             l.shift_tms(3, tms, true);
         },
         {"11", "11", "01"}},
        {"a shift leaving its state, captured",
         [](CycleRecorder& l, std::uint8_t* tdo, const std::uint8_t*, const std::uint8_t* tdi) {
             l.shift_tdi(3, tdi, tdo, false, true);
         },
         {"01+0", "00+1", "11+2"}},
        {"a shift without data that stays",
         [](CycleRecorder& l, std::uint8_t*, const std::uint8_t*, const std::uint8_t*) {
             l.shift_tdi(2, nullptr, nullptr, false, false);
         },
         {"00", "00"}},
        {"idle clocks in Test-Logic-Reset",
         [](CycleRecorder& l, std::uint8_t*, const std::uint8_t*, const std::uint8_t*) { l.idle(2, true); },
         {"10", "10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CycleRecorder link;
        std::uint8_t tdo = 0xf0;
        c.call(link, &tdo, tms_bits, tdi_bits);
        EXPECT_EQ(link.cycles, c.cycles);
    }
    // The captured bits land in place; the other bits of the byte stay.
    CycleRecorder link;
    std::uint8_t tdo = 0xf0;
    link.shift_tdi(3, tdi_bits, &tdo, false, true);
    EXPECT_EQ(tdo, 0xf2);
}

}  // namespace
}  // namespace tapsmith::driver_kit
