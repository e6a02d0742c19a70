// RecordingLink: a link that writes down every call it gets, one line each, and wires TDO to
// TDI, for tests of what the walker and the driver ask of a link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jtag_io/bit_vector.hpp"
#include "link.hpp"

namespace tapsmith::driver_kit::testing {

using jtag_vocabulary::bit_at;
using jtag_vocabulary::put_bit;

// The first `count` bits of a vector in cycle order: "1100" is TMS 1, 1, 0, 0.
inline std::string cycle_bits(std::uint32_t count, const std::uint8_t* bits) {
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) text += bit_at(bits, i) ? '1' : '0';
    return text;
}

// Lines: "tms 11111", "tdi 1010 tms=01 capture" (TMS of the body and of the last cycle; "tdi
// low 8 ..." without data), "idle 10 tms=0", "trst 1", "flush".
class RecordingLink final : public Link {
public:
    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override {
        calls.push_back("tms " + cycle_bits(count, tms) + (tdi ? " tdi=1" : ""));
    }
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override {
        calls.push_back("tdi " + (tdi != nullptr ? cycle_bits(count, tdi) : "low " + std::to_string(count)) +
                        " tms=" + (tms ? "1" : "0") + (last_tms ? "1" : "0") + (tdo != nullptr ? " capture" : ""));
        for (std::uint32_t i = 0; tdo != nullptr && i < count; ++i) put_bit(tdo, i, tdi != nullptr && bit_at(tdi, i));
    }
    void idle(std::uint32_t count, bool tms) override {
        calls.push_back("idle " + std::to_string(count) + " tms=" + (tms ? "1" : "0"));
    }
    void set_trst(bool active) override { calls.push_back(std::string("trst ") + (active ? "1" : "0")); }
    bool flush() override {
        calls.push_back("flush");
        return true;
    }
    void fail(const std::string& why) { lose(why); }

    std::vector<std::string> calls;
};

}  // namespace tapsmith::driver_kit::testing
