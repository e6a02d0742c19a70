// A driver library that does next to nothing: the link never fails, TDO is wired to TDI, and
// no cycle goes anywhere. Benchmarks load it as cvxlink.so to measure the player and the driver
// kit's walking without an adapter's bit work; the loop-back lets verifies whose TDO equals TDI
// pass.
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver_exports.hpp"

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
};

class NullDriver final : public tapsmith::driver_kit::Driver {
public:
    NullDriver() : Driver({"null-driver"}) {}

private:
    std::unique_ptr<Link> open_link(std::uint8_t, std::uint16_t) override { return std::make_unique<LoopBackLink>(); }
};

}  // namespace

tapsmith::driver_kit::Driver& tapsmith::driver_kit::library_driver() {
    static NullDriver driver;
    return driver;
}
