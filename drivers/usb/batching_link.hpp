// BatchingLink: what the links over the libftdi seam share. The bytes of their commands are
// held until the link sends them, in writes of at most the longest USB write; the bytes those
// commands ask the chip to send back are read back at once, short reads taken, and the TDO bits
// they carry put in place. The device closes when the link goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture.hpp"
#include "ftdi_usb.hpp"
#include "link.hpp"

namespace tapsmith::usb {

class BatchingLink : public driver_kit::Link {
public:
    ~BatchingLink() override;
    BatchingLink(const BatchingLink&) = delete;
    BatchingLink& operator=(const BatchingLink&) = delete;

protected:
    // `usb` is open; `name` starts the link's problems ("USB-Blaster 09fb:6001 #0"); `who` names
    // the far side when it does not answer ("chip", "cable"). Writes take at most `max_write`
    // bytes, and the chip has `read_deadline_ms` to send back what a write asked for.
    BatchingLink(std::unique_ptr<FtdiUsb> usb, std::string name, std::string_view who, std::size_t max_write,
                 std::uint64_t read_deadline_ms);

    FtdiUsb& usb() { return *usb_; }
    const std::string& name() const { return name_; }

    // `bytes` more bytes that the held commands ask the chip to send back; with `tdo`, `count` of
    // their bits, from bit `first` of the first of them on, go to bit `index` of `tdo`.
    void read_back(std::size_t bytes, std::uint8_t* tdo = nullptr, std::uint32_t index = 0, std::uint32_t count = 0,
                   std::uint32_t first = 0);
    // The bytes the held commands ask for.
    std::size_t expected() const { return expected_; }

    // Writes what is held, reads back every byte it asked for and puts the captured bits in
    // place; false once the link is lost.
    bool send();
    // Writes `size` bytes in writes of at most the longest; false with the link lost ("USB error
    // while writing: ...").
    bool write_all(const std::uint8_t* data, std::size_t size);
    // Reads exactly `size` bytes, taking short reads; false with the link lost when the chip
    // fails or sends too little in time ("no answer from the chip within 2000 ms (3 of 8 bytes)").
    bool read_exactly(std::uint8_t* data, std::size_t size);

    // The bytes held.
    std::vector<std::uint8_t> out_;

private:
    std::unique_ptr<FtdiUsb> usb_;
    std::string name_;
    std::string who_;
    std::size_t max_write_;
    std::uint64_t read_deadline_ms_;
    std::vector<std::uint8_t> in_;               // grown to the most bytes read back at once
    std::vector<driver_kit::Capture> captures_;  // `from`: the bit of the bytes read back
    std::size_t expected_ = 0;
};

}  // namespace tapsmith::usb
