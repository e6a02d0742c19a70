// FtdiUsb: the narrow seam between a driver and an FTDI chip on USB (the FTDI driver's MPSSE
// chips, the USB-Blaster's FT245). The drivers' libraries put libftdi1 behind it
// (libftdi_usb.cpp); the tests put an engine with a simulated chain behind it (tests/engines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "usb_device.hpp"

namespace tapsmith::usb {

// The chip, as libftdi tells it after the open. Only the H-type chips have the MPSSE commands
// the driver uses (divide-by-5, adaptive and 3-phase clocking, clocking without data).
enum class FtdiChip { Other, Ft2232h, Ft4232h, Ft232h };

// One session with one chip: list() and open() once, then the transfers, then close() (also
// when the object goes). Not thread-safe; the driver calls it from the player's thread only.
class FtdiUsb {
public:
    virtual ~FtdiUsb() = default;

    // Every connected device that has one of `ids`, in any order, with its strings; its bus,
    // address and path may be left empty. False with `problem` set when the bus cannot be
    // searched.
    virtual bool list(const std::vector<UsbId>& ids, std::vector<UsbDevice>& found, std::string& problem) = 0;
    // Fills the bus, address and path of the devices of the last list() (`found` as list() gave
    // it). Asked only where the location decides something: libftdi has no call for it, so the
    // location is read from libusb's record of the device.
    virtual void locate(std::vector<UsbDevice>& found) = 0;
    // Opens entry `index` of the last list() at `interface` (0 A, 1 B, 2 C, 3 D) and claims it
    // (a kernel serial driver is detached). False with `problem` set, and nothing to close.
    virtual bool open(std::size_t index, int interface, std::string& problem) = 0;
    virtual FtdiChip chip() const = 0;
    // Hands `size` bytes to the chip; the count taken, or below 0 on a USB error.
    virtual int write(const std::uint8_t* data, int size) = 0;
    // Up to `size` bytes the chip has sent, at once: 0 when none has come yet, fewer than asked
    // when fewer are there, below 0 on a USB error.
    virtual int read(std::uint8_t* data, int size) = 0;
    // Drops what is buffered in both directions.
    virtual bool purge() = 0;
    virtual bool set_latency(std::uint8_t milliseconds) = 0;
    // `mode` 0 resets the chip's mode, 2 selects MPSSE; `mask` the bit-bang directions (unused).
    // A USB-Blaster's FT245 stays in the FIFO mode its EEPROM sets: its driver never calls it.
    virtual bool set_bitmode(std::uint8_t mask, std::uint8_t mode) = 0;
    // Releases the device (after open() only).
    virtual void close() = 0;
    // The text of the last failure (libftdi's error string).
    virtual std::string error_text() = 0;
    // A monotonic clock, in milliseconds, for the read deadline.
    virtual std::uint64_t now_ms() = 0;
};

// The bit modes of set_bitmode.
inline constexpr std::uint8_t bitmode_reset = 0x00;
inline constexpr std::uint8_t bitmode_mpsse = 0x02;

}  // namespace tapsmith::usb
