// FtdiEngine: the fake of the libftdi seam (usb::FtdiUsb), for every engine that stands in for an
// FTDI chip: a bus of devices, the open device's USB side (writes taken, reads handed back in
// short pieces from the chip's buffer towards the host, a pulled cable, a clock that moves on
// with each read that finds nothing) and the simulated target on its pins. What the chip does
// with the bytes written (the MPSSE command processor, the USB-Blaster's CPLD) is the engine's
// own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config_file.hpp"
#include "ftdi_usb.hpp"
#include "simulated_target.hpp"

namespace tapsmith::testing {

// What an engine behind the libftdi seam takes besides what every engine takes.
struct FtdiEngineOptions : EngineBasics {
    // The devices on the bus, with their location; list() hands them back without it, and
    // locate() fills it in. open() of any of them reaches the engine.
    std::vector<usb::UsbDevice> devices;
    // The most bytes one read hands back (libftdi returns short reads).
    std::size_t read_chunk = 3;
};

// Reads the settings of an engine behind the libftdi seam: what every engine's settings take
// (read_engine_settings), and
//   read_chunk = N             the most bytes one read hands back
// with any other key handed to `extra`.
inline bool read_ftdi_engine_settings(const char* env_name, FtdiEngineOptions& options, const ExtraSetting& extra,
                                      std::string& problem) {
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        const auto n = driver_kit::parse_number(value);
        if (key != "read_chunk" || !n || *n == 0) return extra(key, value);
        options.read_chunk = *n;
        return {};
    };
    return read_engine_settings(env_name, options, take, problem);
}

// What every engine behind the libftdi seam counts, for tests and the benchmarks.
struct FtdiEngineCounters {
    std::uint64_t writes = 0;
    std::uint64_t bytes_written = 0;
    std::uint64_t reads_with_data = 0;
    std::uint64_t bytes_to_host = 0;  // the TDO and answers the chip produced
    std::uint64_t cycles = 0;
    std::uint64_t locates = 0;
    std::size_t most_waiting = 0;  // the most bytes that waited unread in the chip's buffer
};

// `Options` derives from FtdiEngineOptions and `Counters` from FtdiEngineCounters: an engine
// adds its own to both.
template <class Options, class Counters>
class FtdiEngine : public usb::FtdiUsb {
public:
    explicit FtdiEngine(Options options) : options_(std::move(options)) {}

    bool list(const std::vector<usb::UsbId>& ids, std::vector<usb::UsbDevice>& found, std::string&) override {
        found.clear();
        listed_.clear();
        for (const usb::UsbDevice& d : options_.devices)
            if (std::find(ids.begin(), ids.end(), usb::UsbId{d.vid, d.pid}) != ids.end()) listed_.push_back(d);
        // The driver must not rely on the order of the list, nor find the location in it.
        std::reverse(listed_.begin(), listed_.end());
        for (const usb::UsbDevice& d : listed_) found.push_back({d.vid, d.pid, 0, 0, d.product, d.serial, ""});
        return true;
    }
    void locate(std::vector<usb::UsbDevice>& found) override {
        ++counters_.locates;
        for (std::size_t i = 0; i < found.size() && i < listed_.size(); ++i) {
            found[i].bus = listed_[i].bus;
            found[i].address = listed_[i].address;
            found[i].path = listed_[i].path;
        }
    }
    bool open(std::size_t index, int interface, std::string& problem) override {
        if (options_.busy || index >= listed_.size()) {
            problem = "unable to claim usb device. Make sure the default FTDI driver is not in use";
            return false;
        }
        target_.open(options_);
        opened_index_ = index;
        interface_ = interface;
        open_ = true;
        return true;
    }
    void close() override {
        if (!open_) return;
        target_.close();
        open_ = false;
        closed();
    }
    int write(const std::uint8_t* data, int size) override {
        if (!open_) return complain("write while closed"), -1;
        if (unplugged()) {
            error_ = "usb bulk write failed";
            return -1;
        }
        if (!accepts_write(static_cast<std::size_t>(size))) return -1;
        ++counters_.writes;
        counters_.bytes_written += static_cast<std::uint64_t>(size);
        return take(data, static_cast<std::size_t>(size)) ? size : -1;
    }
    int read(std::uint8_t* data, int size) override {
        if (!open_) return complain("read while closed"), -1;
        if (unplugged()) {
            error_ = "usb bulk read failed";
            return -1;
        }
        if (!options_.silent) send_on();
        if (sent_on_ == 0 || options_.silent) {
            ++clock_ms_;
            return 0;
        }
        const std::size_t n = std::min({sent_on_, options_.read_chunk, static_cast<std::size_t>(size)});
        std::copy_n(to_host_.begin(), n, data);
        to_host_.erase(to_host_.begin(), to_host_.begin() + static_cast<std::ptrdiff_t>(n));
        sent_on_ -= n;
        ++counters_.reads_with_data;
        return static_cast<int>(n);
    }
    std::string error_text() override { return error_; }
    // Each read that finds nothing moves this clock on by a millisecond.
    std::uint64_t now_ms() override { return clock_ms_; }

    const Counters& counters() const { return counters_; }
    bool is_open() const { return open_; }
    // The device open() took, and the interface it was asked for.
    const usb::UsbDevice& opened() const { return listed_.at(opened_index_); }
    int interface() const { return interface_; }
    // How the driver misused the chip; empty while it did not.
    const std::string& complaint() const { return complaint_; }
    const sim::Chain* chain() const { return target_.chain(); }

protected:
    // The chip takes the bytes of a write; false when that is a misuse (complain()).
    virtual bool take(const std::uint8_t* data, std::size_t size) = 0;
    // Whether the chip takes a write of `size` bytes now; false after complain() when not.
    virtual bool accepts_write(std::size_t) { return true; }
    // The chip sends on what waits in its buffer, before a read looks: everything, unless it
    // waits for its latency timer (send_all() when it runs out).
    virtual void send_on() { send_all(); }
    // The device was closed.
    virtual void closed() {}

    void send_all() { sent_on_ = to_host_.size(); }
    // Drops what waits towards the host.
    void drop_to_host() {
        to_host_.clear();
        sent_on_ = 0;
    }
    // One byte for the host into the chip's buffer of `buffer` bytes; a byte that does not fit
    // stalls the chip, and the test fails.
    bool produce(std::uint8_t byte, std::size_t buffer, std::string_view whose) {
        if (to_host_.size() >= buffer)
            return complain("stalled: " + std::to_string(to_host_.size()) + " bytes wait in the " + std::string(whose) +
                            " buffer of " + std::to_string(buffer));
        to_host_.push_back(byte);
        counters_.most_waiting = std::max(counters_.most_waiting, to_host_.size());
        ++counters_.bytes_to_host;
        return true;
    }
    bool complain(const std::string& what) {
        if (complaint_.empty()) complaint_ = what;
        error_ = "engine: " + what;
        return false;
    }
    bool has_data_waiting() const { return !to_host_.empty(); }
    bool has_sent_on() const { return sent_on_ > 0; }
    void wait_a_millisecond() { ++clock_ms_; }

    Options options_;
    Counters counters_;
    SimulatedTarget target_;

private:
    bool unplugged() const {
        return options_.unplug_after_writes > 0 && counters_.writes >= options_.unplug_after_writes;
    }

    std::vector<usb::UsbDevice> listed_;
    bool open_ = false;
    std::size_t opened_index_ = 0;
    int interface_ = -1;
    std::vector<std::uint8_t> to_host_;
    std::size_t sent_on_ = 0;  // bytes of to_host_ the chip has sent on
    std::uint64_t clock_ms_ = 0;
    std::string error_;
    std::string complaint_;
};

}  // namespace tapsmith::testing
