// A USB-Blaster (an FT245 in FIFO mode behind the cable's CPLD), written from the public
// descriptions of its bit-bang and byte-shift bytes, with the simulated chain on its JTAG pins:
// the engine that the USB-Blaster driver's tests, the test build of tapsmith-usbblaster.so, the
// stand-in libftdi and the benchmark put behind the libftdi seam.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftdi_engine.hpp"

namespace tapsmith::usbblaster::testing {

struct EngineOptions : tapsmith::testing::FtdiEngineOptions {
    EngineOptions() { devices = {{0x09fb, 0x6001, 1, 4, "USB-Blaster", "91d28408", "1-4"}}; }
    // The FT245BM's buffer towards the host: a write that would overfill it stalls the cable,
    // and the test fails.
    std::size_t to_host_buffer = 128;
    // How the engine ended (shared, so that it outlives the engine): the cables closed, and
    // whether the outputs were still on at the last close.
    struct End {
        std::uint32_t closes = 0;
        bool outputs_on = false;
    };
    std::shared_ptr<End> end = std::make_shared<End>();
};

// What the engine saw, for tests and the benchmark.
struct EngineCounters : tapsmith::testing::FtdiEngineCounters {
    std::uint64_t shift_bytes = 0;      // data bytes clocked out in byte-shift mode
    std::uint64_t bit_bang_cycles = 0;  // TCK cycles clocked in bit-bang mode
    std::uint8_t latency_ms = 16;
    bool purged = false;
};

class EngineUsb final : public tapsmith::testing::FtdiEngine<EngineOptions, EngineCounters> {
public:
    explicit EngineUsb(EngineOptions options);
    ~EngineUsb() override;

    // The USB-Blaster's chip is an FT245BM, which libftdi reports as none of the H types.
    usb::FtdiChip chip() const override { return usb::FtdiChip::Other; }
    bool purge() override;
    bool set_latency(std::uint8_t milliseconds) override;
    // The cable's FT245 must stay in FIFO mode: any other mode cuts the CPLD off.
    bool set_bitmode(std::uint8_t mask, std::uint8_t mode) override;

    // The pins as the last byte left them.
    bool tck() const { return tck_; }
    bool outputs_on() const { return output_enable_; }

private:
    bool take(const std::uint8_t* data, std::size_t size) override;
    void closed() override {
        ++options_.end->closes;
        options_.end->outputs_on = output_enable_;
    }

    bool take_byte(std::uint8_t byte, std::size_t position);
    bool bit_bang(std::uint8_t byte);
    bool shift(std::uint8_t byte);
    bool produce(std::uint8_t byte);

    // The CPLD: in byte-shift mode while bytes of a header remain.
    std::uint32_t shift_left_ = 0;
    bool shift_read_ = false;
    bool tck_ = false;
    bool tms_ = false;
    bool tdi_ = false;
    bool output_enable_ = false;
    bool tdo_at_rise_ = false;  // TDO held from the rising edge until TCK falls
};

}  // namespace tapsmith::usbblaster::testing
