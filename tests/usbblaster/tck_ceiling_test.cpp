// The USB-Blaster driver tells no TCK ceiling, and the bare pulses of a wait in Run-Test/Idle
// go byte-shifted eight to a byte.
#include <gtest/gtest.h>

#include <cstdint>

#include "blaster_engine.hpp"
#include "blaster_link.hpp"
#include "engines/driver_fixture.hpp"
#include "link.hpp"
#include "usbblaster_driver.hpp"

namespace tapsmith::usbblaster::testing {
namespace {

using namespace tapsmith::testing::driver_test_words;

class BlasterCeiling : public tapsmith::testing::DriverFixture<UsbBlasterDriver, EngineUsb, EngineOptions> {
protected:
    BlasterCeiling() : DriverFixture("TAPSMITH_USBBLASTER", "usbblaster.conf", 0) {}
};

// Clones clock byte-shift mode as their own logic does: no ceiling is ever told, whatever the TCK.
TEST_F(BlasterCeiling, is_never_told) {
    EXPECT_EQ(driver.jtag_tck_ceiling_hz(), 0u);  // not initialised
    connect();
    ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(driver.jtag_tck_ceiling_hz(), 0u);  // byte-shift mode
    for (const std::uint32_t hz : {24000000u, 6000000u, 5999999u, 250000u, 99999u, 1u}) {
        SCOPED_TRACE(hz);
        driver.jtag_set_frequency(hz);
        EXPECT_EQ(driver.jtag_tck_ceiling_hz(), 0u);
    }
}

TEST_F(BlasterCeiling, the_pulses_of_a_wait_in_idle_are_byte_shifted) {
    connect();
    driver.state_move(idle_code);
    driver.jtag_flush();
    const EngineCounters before = engine().counters();
    for (int piece = 0; piece < 10; ++piece) driver.scan_only(10240, nullptr, nullptr);
    driver.jtag_flush();
    ASSERT_EQ(driver.jtag_io_error(), 0u) << message();
    EXPECT_EQ(engine().complaint(), "");
    EXPECT_EQ(engine().counters().shift_bytes - before.shift_bytes, 10u * 1280);
    EXPECT_EQ(engine().counters().bit_bang_cycles, before.bit_bang_cycles);
    // A header for every 63 bytes at most: under 2 % beyond the pulses' bytes.
    EXPECT_LE(static_cast<double>(engine().counters().bytes_written - before.bytes_written), 12800 * 1.02);
    ASSERT_NE(engine().chain(), nullptr);
    for (const auto& device : engine().chain()->devices())
        EXPECT_EQ(device.state(), jtag_vocabulary::TapState::RunTestIdle);
}

}  // namespace
}  // namespace tapsmith::usbblaster::testing
