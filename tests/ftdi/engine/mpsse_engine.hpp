// An FTDI H-type chip in MPSSE mode, written from AN_108 ("Command Processor for MPSSE and MCU
// Host Bus Emulation Modes"), with the simulated chain on its JTAG pins: the FtdiUsb that the
// FTDI driver's tests and the test build of tapsmith-ftdi.so put behind the seam.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ftdi_usb.hpp"
#include "simulated_target.hpp"

namespace tapsmith::ftdi::testing {

struct EngineOptions : EngineBasics {
    // The devices on the bus; open() of any of them reaches the engine.
    std::vector<usb::UsbDevice> devices = {{0x0403, 0x6010, 1, 4, "Tigard V1.1", "TG1", "1-4"}};
    usb::FtdiChip chip = usb::FtdiChip::Ft2232h;
    // False: 0xFA to the H-type commands, as an FT2232D answers them.
    bool knows_h_commands = true;
    // The GPIO pin (16-bit mask) wired to the chain's nTRST, active low; 0: none.
    std::uint16_t trst_pin = 0x0010;
    // The chip takes commands but never sends anything back.
    bool silent = false;
    // Counts the devices closed (shared, so that it outlives the engine).
    std::shared_ptr<std::uint32_t> closes = std::make_shared<std::uint32_t>(0);
};

// What the engine saw, for tests and the benchmark.
struct EngineCounters {
    std::uint64_t writes = 0;
    std::uint64_t bytes_written = 0;
    std::uint64_t tdi_bytes = 0;  // data bits shifted through TDI by the data commands, in bytes
    std::uint64_t reads_with_data = 0;
    std::uint64_t bytes_to_host = 0;  // the TDO and answers the chip produced
    std::uint64_t send_immediates = 0;
    std::uint64_t cycles = 0;
    std::uint16_t divisor = 0;
};

class EngineUsb final : public usb::FtdiUsb {
public:
    explicit EngineUsb(EngineOptions options);
    ~EngineUsb() override;

    bool list(const std::vector<usb::UsbId>& ids, std::vector<usb::UsbDevice>& found, std::string& problem) override;
    // The engine's devices carry their location from the start.
    void locate(std::vector<usb::UsbDevice>&) override {}
    bool open(std::size_t index, int interface, std::string& problem) override;
    usb::FtdiChip chip() const override { return options_.chip; }
    int write(const std::uint8_t* data, int size) override;
    int read(std::uint8_t* data, int size) override;
    bool purge() override;
    bool set_latency(std::uint8_t milliseconds) override;
    bool set_bitmode(std::uint8_t mask, std::uint8_t mode) override;
    void close() override;
    std::string error_text() override { return error_; }
    // Each read that finds nothing moves this clock on by a millisecond.
    std::uint64_t now_ms() override { return clock_ms_; }

    const EngineCounters& counters() const { return counters_; }
    // The set-up the driver left: divide-by-5, adaptive and 3-phase clocking, loopback.
    bool divide_by_5() const { return divide_by_5_; }
    bool adaptive() const { return adaptive_; }
    bool three_phase() const { return three_phase_; }
    bool loopback() const { return loopback_; }
    int interface() const { return interface_; }
    bool is_open() const { return open_; }
    const std::string& complaint() const { return complaint_; }
    const sim::Chain* chain() const { return target_.chain(); }

private:
    // Runs every whole command in pending_; false when the chip would stall or is misused.
    bool run_commands();
    // The length of the command at `at` in pending_, 0 while it is incomplete.
    std::size_t command_length(std::size_t at) const;
    bool execute(const std::uint8_t* command);
    bool clock(bool tms, bool tdi, bool& tdo);
    bool produce(std::uint8_t byte);
    void apply_pins();
    bool complain(const std::string& what);

    EngineOptions options_;
    SimulatedTarget target_;
    bool open_ = false;
    bool mpsse_ = false;
    int interface_ = -1;
    std::vector<std::uint8_t> pending_;
    std::vector<std::uint8_t> to_host_;
    std::size_t sendable_ = 0;  // bytes of to_host_ the chip has sent on
    std::uint16_t value_ = 0;
    std::uint16_t direction_ = 0;
    bool trst_active_ = false;
    bool divide_by_5_ = true;
    bool adaptive_ = false;
    bool three_phase_ = false;
    bool loopback_ = false;
    std::uint8_t latency_ms_ = 16;
    std::uint64_t clock_ms_ = 0;
    std::uint64_t waited_ms_ = 0;
    std::string error_;
    std::string complaint_;
    EngineCounters counters_;
};

}  // namespace tapsmith::ftdi::testing
