// A stand-in for libftdi1 (libftdi1.so.2, and libusb-1.0.so.0 for the three libusb calls the FTDI
// driver makes): the libftdi calls the driver uses, over the MPSSE engine of the tests with the
// simulated chain on its pins. With it first on LD_LIBRARY_PATH, the real tapsmith-ftdi.so plays
// files without a device, and what it asked of the bus is counted: USB writes, read-backs (the
// waits for the chip's answer after a write), bytes each way and TCK cycles.
//
// TAPSMITH_FTDI_ENGINE names the engine's settings (as the test build of the driver reads them:
// chain, record, read_chunk, unplug_after_writes); TAPSMITH_FTDI_COUNTS names a file that each
// closing of the device appends one line of counts to:
//   writes N read_backs N bytes_written N bytes_read N cycles N
#include <ftdi.h>
#include <libusb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config_file.hpp"
#include "mpsse_engine.hpp"
#include "sim_config.hpp"

namespace {

using tapsmith::usb::FtdiChip;
using tapsmith::usb::UsbDevice;
using tapsmith::ftdi::testing::EngineOptions;
using tapsmith::ftdi::testing::EngineUsb;

struct Standin {
    EngineOptions options;
    std::string problem;
    std::unique_ptr<EngineUsb> engine;
    std::vector<UsbDevice> devices;  // every device of the engine, in the order of the fake pointers
    int interface = 0;
    bool read_since_write = true;
    std::uint64_t read_backs = 0;
    std::uint64_t bytes_read = 0;
    std::string error = "no error";
};

Standin& standin() {
    static Standin s = [] {
        Standin n;
        n.options.read_chunk = 65536;
        const char* named = std::getenv("TAPSMITH_FTDI_ENGINE");
        std::string text;
        if (named != nullptr && *named != '\0' && tapsmith::driver_kit::read_config_file(named, text, n.problem)) {
            const auto take = [&](std::string_view key, std::string_view value) -> std::string {
                const auto number = tapsmith::driver_kit::parse_number(value);
                if (key == "chain") {
                    std::string chain_text;
                    tapsmith::sim::SimConfig chain;
                    const std::string path(value);
                    if (!tapsmith::driver_kit::read_config_file(path, chain_text, n.problem) ||
                        !tapsmith::sim::parse_config(chain_text, path, tapsmith::driver_kit::folder_of(path), chain, n.problem))
                        return n.problem;
                    n.options.chain = chain.devices;
                } else if (key == "record") {
                    n.options.record_file = std::string(value);
                } else if (key == "read_chunk" && number && *number > 0) {
                    n.options.read_chunk = *number;
                } else if (key == "unplug_after_writes" && number) {
                    n.options.unplug_after_writes = *number;
                } else {
                    return "unknown key or bad value";
                }
                return {};
            };
            tapsmith::driver_kit::parse_config_lines(text, named, take, n.problem);
        }
        n.devices = n.options.devices;
        return n;
    }();
    return s;
}

libusb_device* device_pointer(std::size_t index) { return reinterpret_cast<libusb_device*>(index + 1); }
std::size_t device_index(libusb_device* dev) { return reinterpret_cast<std::size_t>(dev) - 1; }

void write_counts() {
    Standin& s = standin();
    const char* named = std::getenv("TAPSMITH_FTDI_COUNTS");
    if (named == nullptr || *named == '\0' || !s.engine) return;
    if (std::FILE* f = std::fopen(named, "a")) {
        const auto& c = s.engine->counters();
        std::fprintf(f, "writes %llu read_backs %llu bytes_written %llu bytes_read %llu cycles %llu\n",
                     static_cast<unsigned long long>(c.writes), static_cast<unsigned long long>(s.read_backs),
                     static_cast<unsigned long long>(c.bytes_written), static_cast<unsigned long long>(s.bytes_read),
                     static_cast<unsigned long long>(c.cycles));
        std::fclose(f);
    }
}

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT ftdi_context* ftdi_new(void) {
    auto* context = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
    if (context != nullptr) context->type = TYPE_2232H;
    return context;
}

STANDIN_EXPORT void ftdi_free(ftdi_context* context) { std::free(context); }

STANDIN_EXPORT int ftdi_usb_find_all(ftdi_context*, ftdi_device_list** list, int vendor, int product) {
    Standin& s = standin();
    *list = nullptr;
    if (!s.problem.empty()) return 0;
    ftdi_device_list** tail = list;
    for (std::size_t i = 0; i < s.devices.size(); ++i) {
        if (s.devices[i].vid != vendor || s.devices[i].pid != product) continue;
        auto* entry = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
        entry->dev = device_pointer(i);
        *tail = entry;
        tail = &entry->next;
    }
    return 0;
}

STANDIN_EXPORT void ftdi_list_free(ftdi_device_list** list) {
    for (ftdi_device_list* d = *list; d != nullptr;) {
        ftdi_device_list* next = d->next;
        std::free(d);
        d = next;
    }
    *list = nullptr;
}

STANDIN_EXPORT int ftdi_usb_get_strings(ftdi_context*, libusb_device* dev, char* manufacturer, int manufacturer_len,
                                        char* description, int description_len, char* serial, int serial_len) {
    const UsbDevice& d = standin().devices.at(device_index(dev));
    const auto put = [](char* to, int size, const std::string& text) {
        if (to != nullptr && size > 0) std::snprintf(to, static_cast<std::size_t>(size), "%s", text.c_str());
    };
    put(manufacturer, manufacturer_len, "FTDI");
    put(description, description_len, d.product);
    put(serial, serial_len, d.serial);
    return 0;
}

STANDIN_EXPORT int ftdi_set_interface(ftdi_context*, enum ftdi_interface interface) {
    standin().interface = interface == INTERFACE_ANY ? 0 : static_cast<int>(interface) - 1;
    return 0;
}

STANDIN_EXPORT int ftdi_usb_open_dev(ftdi_context*, libusb_device* dev) {
    Standin& s = standin();
    s.engine = std::make_unique<EngineUsb>(s.options);
    std::vector<UsbDevice> found;
    std::string problem;
    // The engine opens whichever device it is asked for; the list only has to have been made.
    s.engine->list({{s.devices.at(device_index(dev)).vid, s.devices.at(device_index(dev)).pid}}, found, problem);
    if (!s.engine->open(0, s.interface, problem)) {
        s.error = problem;
        return -1;
    }
    return 0;
}

STANDIN_EXPORT int ftdi_write_data(ftdi_context*, const unsigned char* buf, int size) {
    Standin& s = standin();
    s.read_since_write = false;
    const int n = s.engine ? s.engine->write(buf, size) : -1;
    if (n < 0) s.error = s.engine ? s.engine->error_text() : "not open";
    return n;
}

STANDIN_EXPORT int ftdi_read_data(ftdi_context*, unsigned char* buf, int size) {
    Standin& s = standin();
    const int n = s.engine ? s.engine->read(buf, size) : -1;
    if (n < 0) s.error = s.engine ? s.engine->error_text() : "not open";
    if (n > 0) {
        s.bytes_read += static_cast<std::uint64_t>(n);
        if (!s.read_since_write) ++s.read_backs;
        s.read_since_write = true;
    }
    return n;
}

STANDIN_EXPORT int ftdi_tcioflush(ftdi_context*) { return standin().engine && standin().engine->purge() ? 0 : -1; }

STANDIN_EXPORT int ftdi_set_latency_timer(ftdi_context*, unsigned char latency) {
    return standin().engine && standin().engine->set_latency(latency) ? 0 : -1;
}

STANDIN_EXPORT int ftdi_set_bitmode(ftdi_context*, unsigned char mask, unsigned char mode) {
    return standin().engine && standin().engine->set_bitmode(mask, mode) ? 0 : -1;
}

STANDIN_EXPORT int ftdi_usb_close(ftdi_context*) {
    Standin& s = standin();
    write_counts();
    if (s.engine) s.engine->close();
    s.engine.reset();
    return 0;
}

STANDIN_EXPORT const char* ftdi_get_error_string(ftdi_context*) { return standin().error.c_str(); }

STANDIN_EXPORT uint8_t libusb_get_bus_number(libusb_device* dev) { return standin().devices.at(device_index(dev)).bus; }

STANDIN_EXPORT uint8_t libusb_get_device_address(libusb_device* dev) {
    return standin().devices.at(device_index(dev)).address;
}

// The ports of the device's path ("1-4.2": 4, 2), as libusb gives them; 0 ports for no path.
STANDIN_EXPORT int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    const std::string& path = standin().devices.at(device_index(dev)).path;
    const auto dash = path.find('-');
    int count = 0;
    for (std::size_t at = dash == std::string::npos ? path.size() : dash + 1; at < path.size() && count < port_numbers_len;) {
        port_numbers[count++] = static_cast<uint8_t>(std::atoi(path.c_str() + at));
        const auto dot = path.find('.', at);
        at = dot == std::string::npos ? path.size() : dot + 1;
    }
    return count;
}
