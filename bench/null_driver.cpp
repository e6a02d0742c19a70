// A driver library that does next to nothing: the link never fails, TDO is wired to TDI, every
// TAP operation returns at once, without walking the TAP, and it tells the TCK ceiling of a
// 6 MHz TCK. Benchmarks load it as cvxlink.so to measure the player alone; the loop-back lets
// verifies whose TDO equals TDI pass.
// The driver kit gives it its exported entry points, its version note and the optional entry
// points.
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver_exports.hpp"
#include "jtag_io/driver_library.h"

namespace {

using tapsmith::driver_kit::Link;

// TDO equals TDI: the count bits of `tdi` into `tdo`, the other bits of its last byte kept.
void loop_back(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo) {
    if (tdi == nullptr || tdo == nullptr) return;
    const std::uint32_t whole = count / 8;
    std::memcpy(tdo, tdi, whole);
    if (const std::uint32_t rest = count % 8; rest != 0) {
        const auto keep = static_cast<std::uint8_t>(0xFFu << rest);
        tdo[whole] = static_cast<std::uint8_t>((tdo[whole] & keep) | (tdi[whole] & ~keep));
    }
}

class LoopBackLink final : public Link {
public:
    void shift_tms(std::uint32_t, const std::uint8_t*, bool) override {}
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool, bool) override {
        loop_back(count, tdi, tdo);
    }
    void idle(std::uint32_t, bool) override {}
    void set_trst(bool) override {}
    bool flush() override { return true; }
    // What the FTDI driver tells at its default 6 MHz, so that a player's waits take the way
    // they take on a real adapter.
    std::uint32_t tck_ceiling_hz() const override { return tapsmith::driver_kit::with_clock_tolerance(6000000); }
};

class NullDriver final : public tapsmith::driver_kit::Driver {
public:
    NullDriver() : Driver({"null-driver"}) {}

    // The TAP operations skip the kit's walker, which would measure the kit with the player.
    void state_jump(std::uint8_t) override {}
    void state_move(std::uint8_t) override {}
    void scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) override {
        loop_back(count, send, capture);
    }
    void scan_out(std::uint8_t, std::uint16_t, const std::uint8_t*, std::uint8_t) override {}
    void scan_io(std::uint8_t, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                 std::uint8_t) override {
        loop_back(count, send, capture);
    }
    void jtag_trst(std::uint8_t) override {}
    std::uint32_t jtag_io_error() override { return 0; }
    std::uint8_t get_state() override { return TAPSMITH_STATE_RUN_TEST_IDLE; }

private:
    std::unique_ptr<Link> open_link(std::uint8_t, std::uint16_t) override { return std::make_unique<LoopBackLink>(); }
};

// The library's one driver, made when the library is loaded (a function-local one would be
// checked on every call).
NullDriver driver;

}  // namespace

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() { return driver; }
