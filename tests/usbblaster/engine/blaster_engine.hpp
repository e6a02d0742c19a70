// A USB-Blaster (an FT245 in FIFO mode behind the cable's CPLD), written from the public
// descriptions of its bit-bang and byte-shift bytes, with the simulated chain on its JTAG pins:
// the FtdiUsb that the USB-Blaster driver's tests and the test build of tapsmith-usbblaster.so
// put behind the seam.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftdi_usb.hpp"
#include "simulated_target.hpp"

namespace tapsmith::usbblaster::testing {

using ftdi::testing::EngineBasics;

struct EngineOptions : EngineBasics {
    // The cables on the bus, with their location; list() hands them back without it, and
    // locate() fills it in. open() of any of them reaches the engine.
    std::vector<usb::UsbDevice> devices = {{0x09fb, 0x6001, 1, 4, "USB-Blaster", "91d28408", "1-4"}};
    // The FT245BM's buffer towards the host: a write that would overfill it stalls the cable,
    // and the test fails.
    std::size_t to_host_buffer = 128;
    // The cable takes bytes but never sends anything back.
    bool silent = false;
    // open() fails as it does for a device that another driver holds.
    bool busy = false;
    // How the engine ended (shared, so that it outlives the engine): the cables closed, and
    // whether the outputs were still on at the last close.
    struct End {
        std::uint32_t closes = 0;
        bool outputs_on = false;
    };
    std::shared_ptr<End> end = std::make_shared<End>();
};

// What the engine saw, for tests and the benchmark.
struct EngineCounters {
    std::uint64_t writes = 0;
    std::uint64_t bytes_written = 0;
    std::uint64_t shift_bytes = 0;     // data bytes clocked out in byte-shift mode
    std::uint64_t bit_bang_cycles = 0;  // TCK cycles clocked in bit-bang mode
    std::uint64_t reads_with_data = 0;
    std::uint64_t bytes_to_host = 0;
    std::uint64_t cycles = 0;
    std::uint64_t locates = 0;
    std::size_t most_waiting = 0;  // the most TDO bytes that waited unread in the cable
    std::uint8_t latency_ms = 16;
    bool purged = false;
};

class EngineUsb final : public usb::FtdiUsb {
public:
    explicit EngineUsb(EngineOptions options);
    ~EngineUsb() override;

    bool list(const std::vector<usb::UsbId>& ids, std::vector<usb::UsbDevice>& found, std::string& problem) override;
    void locate(std::vector<usb::UsbDevice>& found) override;
    bool open(std::size_t index, int interface, std::string& problem) override;
    // The USB-Blaster's chip is an FT245BM, which libftdi reports as none of the H types.
    usb::FtdiChip chip() const override { return usb::FtdiChip::Other; }
    int write(const std::uint8_t* data, int size) override;
    int read(std::uint8_t* data, int size) override;
    bool purge() override;
    bool set_latency(std::uint8_t milliseconds) override;
    // The cable's FT245 must stay in FIFO mode: any other mode cuts the CPLD off.
    bool set_bitmode(std::uint8_t mask, std::uint8_t mode) override;
    void close() override;
    std::string error_text() override { return error_; }
    // Each read that finds nothing moves this clock on by a millisecond.
    std::uint64_t now_ms() override { return clock_ms_; }

    const EngineCounters& counters() const { return counters_; }
    bool is_open() const { return open_; }
    // The cable open() took.
    const usb::UsbDevice& opened() const { return listed_.at(opened_index_); }
    const std::string& complaint() const { return complaint_; }
    const sim::Chain* chain() const { return target_.chain(); }
    // The pins as the last byte left them.
    bool tck() const { return tck_; }
    bool outputs_on() const { return output_enable_; }

private:
    bool take(std::uint8_t byte, std::size_t position);
    bool bit_bang(std::uint8_t byte);
    bool shift(std::uint8_t byte);
    bool produce(std::uint8_t byte);
    bool complain(const std::string& what);

    EngineOptions options_;
    ftdi::testing::SimulatedTarget target_;
    std::vector<usb::UsbDevice> listed_;
    bool open_ = false;
    std::size_t opened_index_ = 0;
    // The CPLD: in byte-shift mode while bytes of a header remain.
    std::uint32_t shift_left_ = 0;
    bool shift_read_ = false;
    bool tck_ = false;
    bool tms_ = false;
    bool tdi_ = false;
    bool output_enable_ = false;
    bool tdo_at_rise_ = false;  // TDO held from the rising edge until TCK falls
    std::vector<std::uint8_t> to_host_;
    std::uint64_t clock_ms_ = 0;
    std::string error_;
    std::string complaint_;
    EngineCounters counters_;
};

}  // namespace tapsmith::usbblaster::testing
