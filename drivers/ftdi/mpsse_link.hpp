// MpsseLink: the driver kit's link over an FTDI chip in MPSSE mode. The cycles of every entry
// point are gathered into MPSSE commands and held until a capture needs them, 64 KiB are
// gathered or the driver flushes, so that they go out in as few USB writes as the wire allows;
// TDO is read back only where a capture is wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapter_table.hpp"
#include "batching_link.hpp"
#include "ftdi_usb.hpp"

namespace tapsmith::ftdi {

// The chip's buffer for bytes going to the host: the most TDO bytes that may wait unread.
std::size_t read_buffer_size(usb::FtdiChip chip);

// The TCK divisor for `hz` (not 0), rounded so that TCK is never faster than asked (but for
// the slowest TCK the chip makes), and the TCK it gives.
struct Divisor {
    std::uint16_t value;
    std::uint32_t hz;
};
Divisor divisor_for(std::uint32_t hz);

class MpsseLink final : public usb::BatchingLink {
public:
    // The longest USB write, and how long the chip may take to send back what a write asked for.
    static constexpr std::size_t max_write = 65536;
    static constexpr std::uint64_t read_deadline_ms = 2000;

    // `device` is open; `name` names it in messages ("0403:6010 #0").
    MpsseLink(std::unique_ptr<usb::FtdiUsb> device, const Layout& layout, std::string name);

    // Puts the chip in MPSSE mode: divide-by-5, adaptive and 3-phase clocking and loopback off,
    // the layout's pins (SRST released, TRST released), then a command the chip does not know,
    // whose 0xFA answer must come back alone. Loses the link with the reason on any failure.
    void start();

    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override;
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
    void set_trst(bool active) override;
    bool flush() override;
    // Flushes with one byte read back (the low pins), which the chip sends only once every
    // command before it is carried out; nothing when all that was written is known done.
    bool confirm() override;
    std::uint32_t set_frequency(std::uint32_t hz) override;
    // The divisor's TCK, the chip's 60 MHz being made from its crystal (0 before the first
    // set_frequency). Idle cycles are clock commands the chip runs at that TCK, whatever the USB
    // side does.
    std::uint32_t tck_ceiling_hz() const override { return driver_kit::with_clock_tolerance(hz_); }

private:
    // Sends what is gathered first when `out_bytes` more command bytes, or `in_bytes` more TDO
    // bytes, would not fit this write or the chip's buffer.
    void make_room(std::size_t out_bytes, std::size_t in_bytes);
    void put3(std::uint8_t a, std::uint8_t b, std::uint8_t c);
    // Sets TMS and TDI without a clock (the low GPIO byte), when they differ.
    void set_tms_tdi(bool tms, bool tdi);
    // Sends the GPIO bytes that changed (both with `always`).
    void put_pins(bool always);
    void note_pin(std::uint8_t pin, bool high);
    // Sends the gathered commands, with a send-immediate when TDO is awaited.
    bool transfer();

    Layout layout_;
    std::size_t read_limit_;
    // Where in out_ the last command that reads ends; commands after it written by the last
    // transfer are not known carried out.
    std::size_t read_end_ = 0;
    bool unconfirmed_ = false;
    std::uint16_t value_;
    std::uint16_t direction_;
    std::uint16_t sent_value_ = 0;
    std::uint16_t sent_direction_ = 0;
    std::uint32_t hz_ = 0;  // the TCK the divisor set makes
};

}  // namespace tapsmith::ftdi
