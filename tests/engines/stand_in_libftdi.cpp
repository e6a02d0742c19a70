// A stand-in for libftdi1 (libftdi1.so.2, and libusb-1.0.so.0 for libusb's three calls for a
// listed device's location) whose devices are the engines of the tests: the real
// tapsmith-ftdi.so and tapsmith-usbblaster.so, run with this library first on the search path,
// reach an engine through libftdi's own calls, so that their libftdi seam is tested as built
// and what they ask of the bus is counted. It plays only what a driver on the seam calls.
//
// The bus holds the MPSSE chips of TAPSMITH_FTDI_ENGINE's settings and the USB-Blaster cables of
// TAPSMITH_USBBLASTER_ENGINE's (each engine's default device where no file is named; the keys
// are the engines' own, mpsse_engine.hpp and ftdi_engine.hpp), and in the latter also
//   cable = VID:PID BUS ADDRESS PATH SERIAL [busy]
// a cable on the bus (the first replaces the default), held by another driver with "busy". An
// MPSSE chip hands back whole reads unless its settings say otherwise. TAPSMITH_FTDI_COUNTS
// names a file that each closing of a device appends one line of counts to:
//   writes N read_backs N bytes_written N bytes_read N cycles N
// (read_backs: the reads after a write that found the chip's answer).
#include <ftdi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blaster_engine.hpp"
#include "config_file.hpp"
#include "mpsse_engine.hpp"

#define STAND_IN extern "C" __attribute__((visibility("default")))

namespace {

using tapsmith::testing::FtdiEngineCounters;
using tapsmith::usb::FtdiChip;
using tapsmith::usb::UsbDevice;
namespace mpsse = tapsmith::ftdi::testing;
namespace blaster = tapsmith::usbblaster::testing;

// A device on the bus: a USB-Blaster cable or an MPSSE chip.
struct Device {
    UsbDevice usb;
    bool blaster = false;
    bool busy = false;  // held by another driver
};

// The bus: the devices of the settings, read once.
struct Bus {
    mpsse::EngineOptions mpsse;
    blaster::EngineOptions blaster;
    std::vector<Device> devices;
    bool faulty = false;
};

const Bus& bus() {
    static const Bus b = [] {
        Bus made;
        made.mpsse.read_chunk = 65536;
        std::vector<Device> cables;
        const auto cable = [&](std::string_view key, std::string_view value) -> std::string {
            const auto w = tapsmith::driver_kit::words(value);
            if (key != "cable" || w.size() < 5 || w.size() > 6 || (w.size() == 6 && w[5] != "busy"))
                return "unknown key or bad value";
            Device d{{}, true, w.size() == 6};
            d.usb.vid = static_cast<std::uint16_t>(std::strtoul(std::string(w[0].substr(0, 4)).c_str(), nullptr, 16));
            d.usb.pid = static_cast<std::uint16_t>(std::strtoul(std::string(w[0].substr(5)).c_str(), nullptr, 16));
            d.usb.bus = static_cast<std::uint8_t>(std::strtoul(std::string(w[1]).c_str(), nullptr, 10));
            d.usb.address = static_cast<std::uint8_t>(std::strtoul(std::string(w[2]).c_str(), nullptr, 10));
            d.usb.path = std::string(w[3]);
            d.usb.serial = std::string(w[4]);
            d.usb.product = "USB-Blaster";
            cables.push_back(d);
            return {};
        };
        std::string problem;
        made.faulty =
            !mpsse::read_mpsse_engine_settings("TAPSMITH_FTDI_ENGINE", made.mpsse, problem) ||
            !tapsmith::testing::read_ftdi_engine_settings("TAPSMITH_USBBLASTER_ENGINE", made.blaster, cable, problem);
        for (const UsbDevice& d : made.mpsse.devices) made.devices.push_back({d, false, false});
        if (cables.empty())
            for (const UsbDevice& d : made.blaster.devices) cables.push_back({d, true, false});
        made.devices.insert(made.devices.end(), cables.begin(), cables.end());
        return made;
    }();
    return b;
}

// A listed device is a pointer to its entry in the bus.
const Device* device_of(const libusb_device* dev) { return reinterpret_cast<const Device*>(dev); }

// What a context holds besides libftdi's own fields.
struct Session {
    std::unique_ptr<tapsmith::usb::FtdiUsb> engine;
    const FtdiEngineCounters* counters = nullptr;  // the engine's
    int interface = 0;
    bool read_since_write = true;
    std::uint64_t read_backs = 0;
    std::uint64_t bytes_read = 0;
    std::string error = "no error";
};

std::vector<std::pair<ftdi_context*, std::unique_ptr<Session>>>& sessions() {
    static std::vector<std::pair<ftdi_context*, std::unique_ptr<Session>>> all;
    return all;
}

Session* session_of(ftdi_context* ftdi) {
    for (auto& [context, s] : sessions())
        if (context == ftdi) return s.get();
    return nullptr;
}

int failed(Session* s, const std::string& why, int code) {
    if (s != nullptr) s->error = why;
    return code;
}

// The engine of `d`, as its settings make it, and the chip type libftdi reports for it.
template <class Engine, class Options>
void make_engine(Session& s, ftdi_context* ftdi, Options options, const Device& d, ftdi_chip_type type) {
    options.devices = {d.usb};
    options.busy = d.busy;
    auto engine = std::make_unique<Engine>(std::move(options));
    s.counters = &engine->counters();
    s.engine = std::move(engine);
    ftdi->type = type;
}

ftdi_chip_type type_of(FtdiChip chip) {
    switch (chip) {
    case FtdiChip::Ft2232h: return TYPE_2232H;
    case FtdiChip::Ft4232h: return TYPE_4232H;
    case FtdiChip::Ft232h: return TYPE_232H;
    default: return TYPE_2232C;
    }
}

void write_counts(const Session& s) {
    const char* named = std::getenv("TAPSMITH_FTDI_COUNTS");
    if (named == nullptr || *named == '\0' || s.counters == nullptr) return;
    if (std::FILE* f = std::fopen(named, "a")) {
        const FtdiEngineCounters& c = *s.counters;
        std::fprintf(f, "writes %llu read_backs %llu bytes_written %llu bytes_read %llu cycles %llu\n",
                     static_cast<unsigned long long>(c.writes), static_cast<unsigned long long>(s.read_backs),
                     static_cast<unsigned long long>(c.bytes_written), static_cast<unsigned long long>(s.bytes_read),
                     static_cast<unsigned long long>(c.cycles));
        std::fclose(f);
    }
}

}  // namespace

STAND_IN ftdi_context* ftdi_new(void) {
    auto* context = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
    if (context == nullptr) return nullptr;
    context->type = TYPE_BM;
    sessions().emplace_back(context, std::make_unique<Session>());
    return context;
}

STAND_IN void ftdi_free(ftdi_context* ftdi) {
    auto& all = sessions();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->first == ftdi) {
            all.erase(it);
            break;
        }
    std::free(ftdi);
}

STAND_IN int ftdi_set_interface(ftdi_context* ftdi, enum ftdi_interface interface) {
    Session* s = session_of(ftdi);
    if (s == nullptr) return -2;
    s->interface = interface == INTERFACE_ANY ? 0 : static_cast<int>(interface) - 1;
    return 0;
}

STAND_IN int ftdi_usb_find_all(ftdi_context* ftdi, ftdi_device_list** devlist, int vendor, int product) {
    *devlist = nullptr;
    if (session_of(ftdi) == nullptr || bus().faulty) return failed(session_of(ftdi), "libusb_init() failed", -3);
    int count = 0;
    ftdi_device_list** tail = devlist;
    for (const Device& d : bus().devices) {
        if (d.usb.vid != vendor || d.usb.pid != product) continue;
        auto* node = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
        node->dev = reinterpret_cast<libusb_device*>(const_cast<Device*>(&d));
        *tail = node;
        tail = &node->next;
        ++count;
    }
    return count;
}

STAND_IN void ftdi_list_free(ftdi_device_list** devlist) {
    for (ftdi_device_list* node = *devlist; node != nullptr;) {
        ftdi_device_list* next = node->next;
        std::free(node);
        node = next;
    }
    *devlist = nullptr;
}

STAND_IN int ftdi_usb_get_strings(ftdi_context*, libusb_device* dev, char* manufacturer, int mnf_len, char* description,
                                  int desc_len, char* serial, int serial_len) {
    const Device* d = device_of(dev);
    const auto copy = [](char* to, int size, const std::string& text) {
        if (to != nullptr && size > 0) std::snprintf(to, static_cast<std::size_t>(size), "%s", text.c_str());
    };
    copy(manufacturer, mnf_len, d->blaster ? "Altera" : "FTDI");
    copy(description, desc_len, d->usb.product);
    copy(serial, serial_len, d->usb.serial);
    return 0;
}

STAND_IN int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* dev) {
    Session* s = session_of(ftdi);
    if (s == nullptr) return -1;
    const Device& d = *device_of(dev);
    if (d.blaster) make_engine<blaster::EngineUsb>(*s, ftdi, bus().blaster, d, TYPE_BM);
    else make_engine<mpsse::EngineUsb>(*s, ftdi, bus().mpsse, d, type_of(bus().mpsse.chip));
    std::vector<UsbDevice> found;
    std::string problem;
    if (!s->engine->list({{d.usb.vid, d.usb.pid}}, found, problem) || !s->engine->open(0, s->interface, problem)) {
        s->engine.reset();
        s->counters = nullptr;
        return failed(s, problem, -8);
    }
    return 0;
}

STAND_IN int ftdi_usb_close(ftdi_context* ftdi) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return -3;
    write_counts(*s);
    s->engine->close();
    s->engine.reset();
    s->counters = nullptr;
    return 0;
}

STAND_IN int ftdi_tcioflush(ftdi_context* ftdi) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return failed(s, "USB device unavailable", -3);
    return s->engine->purge() ? 0 : -1;
}

STAND_IN int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return failed(s, "USB device unavailable", -3);
    return latency >= 1 && s->engine->set_latency(latency) ? 0 : -1;
}

STAND_IN int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return failed(s, "USB device unavailable", -2);
    return s->engine->set_bitmode(bitmask, mode) ? 0 : -1;
}

STAND_IN int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return failed(s, "USB device unavailable", -666);
    s->read_since_write = false;
    const int n = s->engine->write(buf, size);
    return n < 0 ? failed(s, s->engine->error_text(), -1) : n;
}

STAND_IN int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return failed(s, "USB device unavailable", -666);
    const int n = s->engine->read(buf, size);
    if (n < 0) return failed(s, s->engine->error_text(), -1);
    if (n > 0) {
        s->bytes_read += static_cast<std::uint64_t>(n);
        if (!s->read_since_write) ++s->read_backs;
        s->read_since_write = true;
    }
    return n;
}

STAND_IN const char* ftdi_get_error_string(ftdi_context* ftdi) {
    Session* s = session_of(ftdi);
    return s != nullptr ? s->error.c_str() : "no context";
}

// libusb's record of a listed device, as the drivers read its location.
STAND_IN uint8_t libusb_get_bus_number(libusb_device* dev) { return device_of(dev)->usb.bus; }

STAND_IN uint8_t libusb_get_device_address(libusb_device* dev) { return device_of(dev)->usb.address; }

// The ports of the device's path ("1-4.2": 4, 2), as libusb gives them; 0 ports for no path.
STAND_IN int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    const std::string& path = device_of(dev)->usb.path;
    int count = 0;
    for (std::size_t at = path.find('-'); at != std::string::npos && count < port_numbers_len;
         at = path.find('.', at + 1))
        port_numbers[count++] = static_cast<uint8_t>(std::strtoul(path.c_str() + at + 1, nullptr, 10));
    return count;
}
