// BlasterLink: the driver kit's link over a USB-Blaster (an FT245 in FIFO mode behind a CPLD).
// Whole bytes of a shift go in byte-shift mode, everything else a TCK cycle at a time in
// bit-bang mode; the bytes are held until flush(), and TDO is read back only where a capture
// is wanted, never more than the cable can hold unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batching_link.hpp"
#include "ftdi_usb.hpp"

namespace tapsmith::usbblaster {

// How the cable clocks for a TCK asked of it: at or above byte-shift mode's fixed TCK, whole
// bytes in byte-shift mode (and the rest bit-banged as fast as it goes); below it, every cycle
// bit-banged with `half_period_bytes` bytes with TCK low, then as many with TCK high, counted
// against the FT245's 1 MB/s so that TCK is never faster than asked.
struct Clocking {
    bool byte_shift = true;
    std::uint32_t half_period_bytes = 1;
    std::uint32_t hz = 0;  // the TCK made: byte-shift's, or 1 MB/s over 2 * half_period_bytes
};
Clocking clocking_for(std::uint32_t hz);

class BlasterLink final : public usb::BatchingLink {
public:
    // The longest USB write (whole packets), how many TDO bytes may wait unread in the cable
    // (those of one full byte-shift command: half the FT245BM's 128-byte buffer towards the
    // host, a margin for clones built otherwise; a capture read back in such parts is one
    // packet written per part), how long the cable may take to send them, and the slowest
    // bit-bang TCK.
    static constexpr std::size_t max_write = 65536;
    static constexpr std::size_t max_waiting_tdo = 63;
    static constexpr std::uint64_t read_deadline_ms = 2000;
    static constexpr std::uint32_t max_half_period_bytes = 500;

    // `device` is open; `name` names the cable in messages ("USB-Blaster 09fb:6001 #0").
    BlasterLink(std::unique_ptr<usb::FtdiUsb> device, std::string name);
    // Turns the cable's outputs off (then it closes).
    ~BlasterLink() override;

    // Drops what the chip holds and sets its latency timer; the outputs go on with the first
    // bytes written. Loses the link with the reason on a failure.
    void start();

    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override;
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
    // The cable has no TRST line: TRST active is five TMS ones.
    void set_trst(bool active) override;
    bool flush() override;
    std::uint32_t set_frequency(std::uint32_t hz) override;
    // No ceiling is told: byte-shift mode's TCK is set by the cable's CPLD, or by whatever a clone
    // has in its place, and a clone that clocks faster than the cable's 6 MHz would shorten a wait
    // counted in pulses. Timed waits stay on the host's clock.
    std::uint32_t tck_ceiling_hz() const override { return 0; }

private:
    // One bit-bang byte with the outputs on; the write goes out first when it is full.
    void put(std::uint8_t byte);
    // One TCK cycle in bit-bang mode: TCK falls with the new TMS and TDI, then rises; with
    // `tdo`, its TDO (read while TCK is high) goes to bit `bit`.
    void cycle(bool tms, bool tdi, std::uint8_t* tdo, std::uint32_t bit);
    // `bytes` whole bytes of `tdi` (null: zeros) in byte-shift mode, their TDO into `tdo`.
    void shift_bytes(const std::uint8_t* tdi, std::uint32_t bytes, std::uint8_t* tdo);
    std::uint8_t pins(bool tck, bool tms, bool tdi) const;

    Clocking clocking_;
    // The levels the cable drives after the bytes held so far.
    bool tck_ = false;
    bool tms_ = false;
    bool tdi_ = false;
};

}  // namespace tapsmith::usbblaster
