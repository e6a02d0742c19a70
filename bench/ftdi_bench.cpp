// tapsmith-ftdi-bench: what the FTDI driver asks of the USB bus, counted over the MPSSE engine
// (no device needed): bytes written per TDI byte on a long scan, and USB writes, each one round
// trip (the reads that follow it collect its TDO), per capturing call.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "driver_over_engine.hpp"
#include "ftdi_driver.hpp"
#include "jtag_io/jtag_vocabulary.h"
#include "mpsse_engine.hpp"
#include "platform/console.hpp"

namespace {

using tapsmith::ftdi::FtdiDriver;
using tapsmith::ftdi::testing::EngineOptions;
using tapsmith::ftdi::testing::EngineUsb;
using tapsmith::usb::FtdiChip;

constexpr std::uint8_t idle_code = TAPSMITH_STATE_RUN_TEST_IDLE;
constexpr std::uint8_t shift_dr_code = TAPSMITH_STATE_SHIFT_DR;
// The player hands long scans to the driver in pieces.
constexpr std::uint32_t piece_bits = TAPSMITH_SCAN_PIECE_BITS;

struct Bench : tapsmith::testing::DriverOverEngine<FtdiDriver, EngineUsb, EngineOptions> {
    explicit Bench(EngineOptions o) {
        options = std::move(o);
        driver.init_jtag_controller(0, 1);
        driver.state_move(idle_code);
    }
};

void long_scan(FtdiChip chip, const char* name, std::uint16_t pid) {
    EngineOptions o;
    o.chip = chip;
    o.devices = {{0x0403, pid, 1, 2, "", "", "1-2"}};
    o.read_chunk = 512;
    Bench b(o);
    const std::uint32_t pieces = 200;  // 2,048,000 bits
    std::vector<std::uint8_t> data(piece_bits / 8, 0x5a);
    const auto before = b.engine_->counters();
    b.driver.state_move(shift_dr_code);
    for (std::uint32_t i = 0; i + 1 < pieces; ++i) b.driver.scan_only(piece_bits, data.data(), nullptr);
    b.driver.scan_out(2, piece_bits, data.data(), idle_code);
    // The pieces are held until a flush sends what is left.
    b.driver.jtag_flush();
    const auto after = b.engine_->counters();
    const double tdi_bytes = pieces * piece_bits / 8.0;
    std::printf("  %-8s long scan of %u bits, no capture: %.4f bytes written per TDI byte, %.2f writes per piece\n",
                name, pieces * piece_bits, static_cast<double>(after.bytes_written - before.bytes_written) / tdi_bytes,
                static_cast<double>(after.writes - before.writes) / (pieces + 1));

    // Capturing calls: a 32-bit register, a whole piece, and a capture of 50,000 bytes (several
    // times the chip's buffer) in one call.
    for (const std::uint32_t bits : {32u, piece_bits, 400000u}) {
        const std::uint32_t calls = bits > piece_bits ? 5 : 200;
        std::vector<std::uint8_t> out(bits / 8, 0xa5), in(bits / 8, 0);
        const auto c0 = b.engine_->counters();
        for (std::uint32_t i = 0; i < calls; ++i) b.driver.scan_io(1, bits, out.data(), in.data(), idle_code);
        const auto c1 = b.engine_->counters();
        std::printf(
            "  %-8s capturing scan_io of %6u bits: %.2f USB writes (round trips) and %.2f send-immediates "
            "per call, %.4f bytes written per TDI byte\n",
            name, bits, static_cast<double>(c1.writes - c0.writes) / calls,
            static_cast<double>(c1.send_immediates - c0.send_immediates) / calls,
            static_cast<double>(c1.bytes_written - c0.bytes_written) / (calls * bits / 8.0));
    }
    if (b.driver.jtag_io_error() != 0) std::printf("  %s: %s\n", name, b.driver.jtag_error_message());
}

}  // namespace

int main() {
    // No configuration file from the machine's folders.
    tapsmith::platform::set_environment("TAPSMITH_FTDI", "/dev/null");
    std::printf("FTDI driver over the MPSSE engine (reads handed back 512 bytes at a time):\n");
    long_scan(FtdiChip::Ft2232h, "FT2232H", 0x6010);
    long_scan(FtdiChip::Ft232h, "FT232H", 0x6014);
    return 0;
}
