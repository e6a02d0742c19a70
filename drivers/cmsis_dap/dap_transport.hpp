// The seams between the CMSIS-DAP link and a probe: a transport that carries packets (USB bulk,
// HID reports or TCP), and the USB bus where probes are found. The driver's library puts libusb
// and hidapi behind them; the tests put a command processor with the simulated chain there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tapsmith::cmsis_dap {

// One open connection to a probe. Requests go out in order; each has one answer, and answers
// come back in the order of the requests. Not thread-safe; the driver calls it from the
// player's thread only.
class DapTransport {
public:
    virtual ~DapTransport() = default;
    // Sends one request of `size` bytes (at most the packet size). False with `problem` set.
    virtual bool send(const std::uint8_t* packet, std::size_t size, std::string& problem) = 0;
    // Receives the answer to the oldest request not answered yet, at most `capacity` bytes: its
    // length, or below 0 with `problem` set (no answer within the timeout, an error, a closed
    // connection).
    virtual long receive(std::uint8_t* packet, std::size_t capacity, std::string& problem) = 0;
    // The packet size the probe gave in DAP_Info; a HID transport makes its reports that long.
    virtual void set_packet_size(std::size_t) {}
    // Looks, without waiting, whether the far side has gone or talks out of turn; true while
    // all is well.
    virtual bool check(std::string&) { return true; }
};

// A probe seen on the USB bus: a device with a CMSIS-DAP interface (its interface or product
// string names "CMSIS-DAP").
struct ProbeInfo {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::string usb_path;  // the sysfs name of its port: "1-4.2"
    std::string product;   // the USB product string; empty when it could not be read
    std::string serial;    // the USB serial number; empty when it could not be read
    bool bulk = false;     // a CMSIS-DAP v2 interface: vendor class, bulk endpoints
    bool hid = false;      // a CMSIS-DAP v1 interface: HID reports
};

class DapUsb {
public:
    virtual ~DapUsb() = default;
    // Every probe on the bus, in any order. False with `problem` set when the bus cannot be
    // searched.
    virtual bool list(std::vector<ProbeInfo>& found, std::string& problem) = 0;
    // Opens entry `index` of the last list(): its v2 interface when `bulk`, else its v1 (HID)
    // interface. Null with `problem` set when it cannot be opened.
    virtual std::unique_ptr<DapTransport> open(std::size_t index, bool bulk, std::string& problem) = 0;
};

}  // namespace tapsmith::cmsis_dap
