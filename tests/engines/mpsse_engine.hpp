// An FTDI H-type chip in MPSSE mode, written from AN_108 ("Command Processor for MPSSE and MCU
// Host Bus Emulation Modes"), with the simulated chain on its JTAG pins: the engine that the
// FTDI driver's tests, the test build of tapsmith-ftdi.so, the stand-in libftdi and the
// benchmark put behind the libftdi seam.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftdi_engine.hpp"

namespace tapsmith::ftdi::testing {

struct EngineOptions : tapsmith::testing::FtdiEngineOptions {
    EngineOptions() { devices = {{0x0403, 0x6010, 1, 4, "Tigard V1.1", "TG1", "1-4"}}; }
    usb::FtdiChip chip = usb::FtdiChip::Ft2232h;
    // False: 0xFA to the H-type commands, as an FT2232D answers them.
    bool knows_h_commands = true;
    // The GPIO pin (16-bit mask) wired to the chain's nTRST, active low; 0: none.
    std::uint16_t trst_pin = 0x0010;
    // Counts the devices closed (shared, so that it outlives the engine).
    std::shared_ptr<std::uint32_t> closes = std::make_shared<std::uint32_t>(0);
};

// What the engine saw, for tests and the benchmark.
struct EngineCounters : tapsmith::testing::FtdiEngineCounters {
    std::uint64_t tdi_bytes = 0;  // data bits shifted through TDI by the data commands, in bytes
    std::uint64_t send_immediates = 0;
    std::uint16_t divisor = 0;
};

// Reads the engine's settings (read_ftdi_engine_settings) from the file `env_name` names, and
//   trst_pin = MASK            the GPIO pin wired to nTRST (default 0x0010, the Tigard's)
// False with `problem` set when the file or a line is at fault.
bool read_mpsse_engine_settings(const char* env_name, EngineOptions& options, std::string& problem);

class EngineUsb final : public tapsmith::testing::FtdiEngine<EngineOptions, EngineCounters> {
public:
    explicit EngineUsb(EngineOptions options);
    ~EngineUsb() override;

    usb::FtdiChip chip() const override { return options_.chip; }
    bool purge() override;
    bool set_latency(std::uint8_t milliseconds) override;
    bool set_bitmode(std::uint8_t mask, std::uint8_t mode) override;

    // The set-up the driver left: divide-by-5, adaptive and 3-phase clocking, loopback.
    bool divide_by_5() const { return divide_by_5_; }
    bool adaptive() const { return adaptive_; }
    bool three_phase() const { return three_phase_; }
    bool loopback() const { return loopback_; }

private:
    bool accepts_write(std::size_t size) override;
    // Runs every whole command written; false when the chip would stall or is misused.
    bool take(const std::uint8_t* data, std::size_t size) override;
    // Without a send-immediate the chip sends what it holds when its latency timer runs out.
    void send_on() override;
    void closed() override { ++*options_.closes; }

    // The length of the command at `at` in pending_, 0 while it is incomplete.
    std::size_t command_length(std::size_t at) const;
    bool execute(const std::uint8_t* command);
    bool clock(bool tms, bool tdi, bool& tdo);
    bool produce(std::uint8_t byte);
    void apply_pins();

    bool mpsse_ = false;
    std::vector<std::uint8_t> pending_;
    std::uint16_t value_ = 0;
    std::uint16_t direction_ = 0;
    bool trst_active_ = false;
    bool divide_by_5_ = true;
    bool adaptive_ = false;
    bool three_phase_ = false;
    bool loopback_ = false;
    std::uint8_t latency_ms_ = 16;
    std::uint64_t waited_ms_ = 0;
};

}  // namespace tapsmith::ftdi::testing
