// The USB-Blaster engine: the CPLD's two modes over the byte stream of each write, the FT245's
// buffer towards the host, and the simulated chain clocked by TCK.
#include "blaster_engine.hpp"

#include <algorithm>

#include "blaster_protocol.hpp"

namespace tapsmith::usbblaster::testing {

namespace bb = protocol;

EngineUsb::EngineUsb(EngineOptions options) : options_(std::move(options)) {}

EngineUsb::~EngineUsb() { close(); }

bool EngineUsb::complain(const std::string& what) {
    if (complaint_.empty()) complaint_ = what;
    error_ = "engine: " + what;
    return false;
}

bool EngineUsb::list(const std::vector<usb::UsbId>& ids, std::vector<usb::UsbDevice>& found, std::string&) {
    found.clear();
    listed_.clear();
    for (const usb::UsbDevice& d : options_.devices)
        if (std::find(ids.begin(), ids.end(), usb::UsbId{d.vid, d.pid}) != ids.end()) listed_.push_back(d);
    // The driver must not rely on the order of the list, nor find the location in it.
    std::reverse(listed_.begin(), listed_.end());
    for (const usb::UsbDevice& d : listed_) found.push_back({d.vid, d.pid, 0, 0, d.product, d.serial, ""});
    return true;
}

void EngineUsb::locate(std::vector<usb::UsbDevice>& found) {
    ++counters_.locates;
    for (std::size_t i = 0; i < found.size() && i < listed_.size(); ++i) {
        found[i].bus = listed_[i].bus;
        found[i].address = listed_[i].address;
        found[i].path = listed_[i].path;
    }
}

bool EngineUsb::open(std::size_t index, int, std::string& problem) {
    if (options_.busy || index >= listed_.size()) {
        problem = "unable to claim usb device. Make sure the default FTDI driver is not in use";
        return false;
    }
    target_.open(options_);
    opened_index_ = index;
    open_ = true;
    return true;
}

void EngineUsb::close() {
    if (!open_) return;
    target_.close();
    open_ = false;
    ++options_.end->closes;
    options_.end->outputs_on = output_enable_;
}

bool EngineUsb::purge() {
    to_host_.clear();
    counters_.purged = true;
    return open_;
}

bool EngineUsb::set_latency(std::uint8_t milliseconds) {
    counters_.latency_ms = milliseconds;
    return open_;
}

bool EngineUsb::set_bitmode(std::uint8_t, std::uint8_t mode) {
    if (mode != 0) complain("bit mode " + std::to_string(mode) + " set on the cable's FT245");
    return open_;
}

int EngineUsb::write(const std::uint8_t* data, int size) {
    if (!open_) return complain("write while closed"), -1;
    if (options_.unplug_after_writes > 0 && counters_.writes >= options_.unplug_after_writes) {
        error_ = "usb bulk write failed";
        return -1;
    }
    ++counters_.writes;
    counters_.bytes_written += static_cast<std::uint64_t>(size);
    for (int i = 0; i < size; ++i)
        if (!take(data[i], static_cast<std::size_t>(i))) return -1;
    return size;
}

int EngineUsb::read(std::uint8_t* data, int size) {
    if (!open_) return complain("read while closed"), -1;
    if (options_.unplug_after_writes > 0 && counters_.writes >= options_.unplug_after_writes) {
        error_ = "usb bulk read failed";
        return -1;
    }
    if (to_host_.empty() || options_.silent) {
        ++clock_ms_;
        return 0;
    }
    const std::size_t n = std::min({to_host_.size(), options_.read_chunk, static_cast<std::size_t>(size)});
    std::copy_n(to_host_.begin(), n, data);
    to_host_.erase(to_host_.begin(), to_host_.begin() + static_cast<std::ptrdiff_t>(n));
    ++counters_.reads_with_data;
    return static_cast<int>(n);
}

bool EngineUsb::take(std::uint8_t byte, std::size_t position) {
    if (shift_left_ > 0) return shift(byte);
    if ((byte & bb::byte_shift) == 0) return bit_bang(byte);
    const std::uint32_t count = byte & 0x3f;
    if (count == 0) return complain("a byte-shift header with a count of 0");
    if (position % bb::packet_size + 1 + count > bb::packet_size)
        return complain("a byte-shift command of " + std::to_string(count) + " bytes at " +
                        std::to_string(position % bb::packet_size) + " of a USB packet crosses into the next");
    if (!output_enable_) return complain("byte-shift mode with the outputs off");
    if (tck_ || tms_) return complain("byte-shift mode from TCK or TMS high");
    shift_left_ = count;
    shift_read_ = (byte & bb::read) != 0;
    return true;
}

bool EngineUsb::bit_bang(std::uint8_t byte) {
    const bool tck = (byte & bb::tck) != 0;
    const bool tms = (byte & bb::tms) != 0;
    const bool tdi = (byte & bb::tdi) != 0;
    output_enable_ = (byte & bb::output_enable) != 0;
    if (!output_enable_ && tck && !tck_) return complain("TCK raised with the outputs off");
    if (tck && !tck_) {
        tdo_at_rise_ = target_.clock(tms, tdi);
        ++counters_.cycles;
        ++counters_.bit_bang_cycles;
    }
    tck_ = tck;
    tms_ = tms;
    tdi_ = tdi;
    if ((byte & bb::read) == 0) return true;
    // While TCK is high TDO is still what the rising edge sampled; it changes when TCK falls.
    return produce(tck_ ? (tdo_at_rise_ ? bb::tdo : 0) : (target_.tdo() ? bb::tdo : 0));
}

bool EngineUsb::shift(std::uint8_t byte) {
    std::uint8_t in = 0;
    for (int b = 0; b < 8; ++b) {
        tdi_ = (byte >> b & 1) != 0;
        if (target_.clock(false, tdi_)) in = static_cast<std::uint8_t>(in | 1u << b);
        ++counters_.cycles;
    }
    ++counters_.shift_bytes;
    --shift_left_;
    return !shift_read_ || produce(in);
}

bool EngineUsb::produce(std::uint8_t byte) {
    if (to_host_.size() >= options_.to_host_buffer)
        return complain("stalled: " + std::to_string(to_host_.size()) + " bytes wait in the cable's buffer of " +
                        std::to_string(options_.to_host_buffer));
    to_host_.push_back(byte);
    counters_.most_waiting = std::max(counters_.most_waiting, to_host_.size());
    ++counters_.bytes_to_host;
    return true;
}

}  // namespace tapsmith::usbblaster::testing
