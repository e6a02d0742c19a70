// tapsmith-usbblaster-bench: what the USB-Blaster driver asks of the USB bus, counted over the
// tests' USB-Blaster engine (no cable needed): bytes written per TDI byte on a long scan, and
// USB writes, each one round trip (the reads after it collect its TDO), per capturing call.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "blaster_engine.hpp"
#include "driver_over_engine.hpp"
#include "jtag_io/jtag_vocabulary.h"
#include "platform/console.hpp"
#include "usbblaster_driver.hpp"

namespace {

using tapsmith::usbblaster::UsbBlasterDriver;
using tapsmith::usbblaster::testing::EngineOptions;
using tapsmith::usbblaster::testing::EngineUsb;

constexpr std::uint8_t idle_code = TAPSMITH_STATE_RUN_TEST_IDLE;
constexpr std::uint8_t shift_dr_code = TAPSMITH_STATE_SHIFT_DR;
// The player hands long scans to the driver in pieces.
constexpr std::uint32_t piece_bits = TAPSMITH_SCAN_PIECE_BITS;

struct Bench : tapsmith::testing::DriverOverEngine<UsbBlasterDriver, EngineUsb, EngineOptions> {
    explicit Bench(EngineOptions o) {
        options = std::move(o);
        driver.init_jtag_controller(0, 0);
        driver.state_move(idle_code);
        driver.jtag_flush();
    }
};

void run(std::uint32_t hz, const char* name) {
    EngineOptions o;
    o.read_chunk = 62;  // the data of one full-speed packet from the FT245
    Bench b(o);
    b.driver.jtag_set_frequency(hz);
    const std::uint32_t pieces = hz >= 6000000 ? 200 : 20;
    std::vector<std::uint8_t> data(piece_bits / 8, 0x5a);
    const auto before = b.engine_->counters();
    b.driver.state_move(shift_dr_code);
    for (std::uint32_t i = 0; i + 1 < pieces; ++i) b.driver.scan_only(piece_bits, data.data(), nullptr);
    b.driver.scan_out(2, piece_bits, data.data(), idle_code);
    // jtag_flush sends what the driver still holds.
    b.driver.jtag_flush();
    const auto after = b.engine_->counters();
    const double tdi_bytes = pieces * piece_bits / 8.0;
    std::printf("  %-10s long scan of %u bits, no capture: %.4f bytes written per TDI byte, %.2f writes per piece\n",
                name, pieces * piece_bits, static_cast<double>(after.bytes_written - before.bytes_written) / tdi_bytes,
                static_cast<double>(after.writes - before.writes) / pieces);

    // Capturing calls: a 32-bit register, a whole piece, and a capture of 50,000 bytes in one
    // call; at most 63 TDO bytes wait unread in the cable.
    for (const std::uint32_t bits : {32u, piece_bits, 400000u}) {
        const std::uint32_t calls = bits > piece_bits ? 2 : 20;
        std::vector<std::uint8_t> out(bits / 8, 0xa5), in(bits / 8, 0);
        const auto c0 = b.engine_->counters();
        for (std::uint32_t i = 0; i < calls; ++i) b.driver.scan_io(1, bits, out.data(), in.data(), idle_code);
        const auto c1 = b.engine_->counters();
        std::printf(
            "  %-10s capturing scan_io of %6u bits: %.2f USB writes (round trips) per call, "
            "%.4f bytes written per TDI byte, at most %zu TDO bytes waiting\n",
            name, bits, static_cast<double>(c1.writes - c0.writes) / calls,
            static_cast<double>(c1.bytes_written - c0.bytes_written) / (calls * bits / 8.0), c1.most_waiting);
    }
    if (b.driver.jtag_io_error() != 0) std::printf("  %s: %s\n", name, b.driver.jtag_error_message());
}

}  // namespace

int main() {
    // No configuration file from the machine's folders.
    tapsmith::platform::set_environment("TAPSMITH_USBBLASTER", "/dev/null");
    std::printf("USB-Blaster driver over the USB-Blaster engine (reads handed back 62 bytes at a time):\n");
    run(6000000, "byte-shift");
    run(500000, "bit-bang");
    return 0;
}
