// A stand-in for libftdi1 (libftdi1.so.2) whose devices are USB-Blaster engines: the real
// tapsmith-usbblaster.so, run with this library first on the search path, reaches the engine
// through libftdi's own calls, so that its libftdi seam is tested as built. It plays only what
// a driver on the seam calls, and libusb's three calls for a listed device's location (the
// driver's library finds them here before libusb's own). TAPSMITH_USBBLASTER_ENGINE names the
// engine's settings (simulated_target.hpp), and here also
//   cable = VID:PID BUS ADDRESS PATH SERIAL [busy]
// a cable on the bus (the first replaces the default), held by another driver with "busy".
#include <ftdi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "blaster_engine.hpp"
#include "config_file.hpp"

#define STAND_IN extern "C" __attribute__((visibility("default")))

namespace {

using tapsmith::usb::UsbDevice;
using tapsmith::usb::UsbId;
using tapsmith::usbblaster::testing::EngineOptions;
using tapsmith::usbblaster::testing::EngineUsb;

// The bus: the cables of the settings, read once.
struct Bus {
    EngineOptions options;
    bool faulty = false;
};

const Bus& bus() {
    static const Bus b = [] {
        Bus made;
        bool first_cable = true;
        const auto cable = [&](std::string_view key, std::string_view value) -> std::string {
            const auto w = tapsmith::driver_kit::words(value);
            if (key != "cable" || w.size() < 5 || w.size() > 6 || (w.size() == 6 && w[5] != "busy"))
                return "unknown key or bad value";
            UsbDevice d;
            d.vid = static_cast<std::uint16_t>(std::strtoul(std::string(w[0].substr(0, 4)).c_str(), nullptr, 16));
            d.pid = static_cast<std::uint16_t>(std::strtoul(std::string(w[0].substr(5)).c_str(), nullptr, 16));
            d.bus = static_cast<std::uint8_t>(std::strtoul(std::string(w[1]).c_str(), nullptr, 10));
            d.address = static_cast<std::uint8_t>(std::strtoul(std::string(w[2]).c_str(), nullptr, 10));
            d.path = std::string(w[3]);
            d.serial = std::string(w[4]);
            d.product = w.size() == 6 ? "busy" : "USB-Blaster";
            if (first_cable) made.options.devices.clear();
            first_cable = false;
            made.options.devices.push_back(d);
            return {};
        };
        std::string problem;
        made.faulty = !tapsmith::ftdi::testing::read_engine_settings("TAPSMITH_USBBLASTER_ENGINE", made.options, cable,
                                                                     problem);
        return made;
    }();
    return b;
}

// A listed device is a pointer to its cable's entry in the bus.
const UsbDevice* cable_of(const libusb_device* dev) { return reinterpret_cast<const UsbDevice*>(dev); }

// What a context holds besides libftdi's own fields.
struct Session {
    std::unique_ptr<EngineUsb> engine;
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

STAND_IN int ftdi_set_interface(ftdi_context*, enum ftdi_interface interface) {
    return interface == INTERFACE_A || interface == INTERFACE_ANY ? 0 : -1;
}

STAND_IN int ftdi_usb_find_all(ftdi_context* ftdi, ftdi_device_list** devlist, int vendor, int product) {
    *devlist = nullptr;
    if (session_of(ftdi) == nullptr || bus().faulty) return failed(session_of(ftdi), "libusb_init() failed", -3);
    int count = 0;
    ftdi_device_list** tail = devlist;
    for (const UsbDevice& d : bus().options.devices) {
        if (d.vid != vendor || d.pid != product) continue;
        auto* node = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
        node->dev = reinterpret_cast<libusb_device*>(const_cast<UsbDevice*>(&d));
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

STAND_IN int ftdi_usb_get_strings(ftdi_context*, libusb_device* dev, char* manufacturer, int mnf_len,
                                  char* description, int desc_len, char* serial, int serial_len) {
    const UsbDevice* d = cable_of(dev);
    const auto copy = [](char* to, int size, const std::string& text) {
        if (to != nullptr && size > 0) std::snprintf(to, static_cast<std::size_t>(size), "%s", text.c_str());
    };
    copy(manufacturer, mnf_len, "Altera");
    copy(description, desc_len, d->product);
    copy(serial, serial_len, d->serial);
    return 0;
}

STAND_IN int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* dev) {
    Session* s = session_of(ftdi);
    if (s == nullptr) return -1;
    EngineOptions options = bus().options;
    options.devices = {*cable_of(dev)};
    options.busy = options.devices[0].product == "busy";
    s->engine = std::make_unique<EngineUsb>(options);
    std::vector<UsbDevice> found;
    std::string problem;
    const UsbId id{options.devices[0].vid, options.devices[0].pid};
    if (!s->engine->list({id}, found, problem) || !s->engine->open(0, 0, problem)) {
        s->engine.reset();
        return failed(s, problem, -8);
    }
    return 0;
}

STAND_IN int ftdi_usb_close(ftdi_context* ftdi) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return -3;
    s->engine->close();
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
    const int n = s->engine->write(buf, size);
    return n < 0 ? failed(s, s->engine->error_text(), -1) : n;
}

STAND_IN int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
    Session* s = session_of(ftdi);
    if (s == nullptr || !s->engine) return failed(s, "USB device unavailable", -666);
    const int n = s->engine->read(buf, size);
    return n < 0 ? failed(s, s->engine->error_text(), -1) : n;
}

STAND_IN const char* ftdi_get_error_string(ftdi_context* ftdi) {
    Session* s = session_of(ftdi);
    return s != nullptr ? s->error.c_str() : "no context";
}

// libusb's record of a listed device, as the driver reads its location.
STAND_IN uint8_t libusb_get_bus_number(libusb_device* dev) { return cable_of(dev)->bus; }

STAND_IN uint8_t libusb_get_device_address(libusb_device* dev) { return cable_of(dev)->address; }

STAND_IN int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    const std::string& path = cable_of(dev)->path;
    int count = 0;
    for (std::size_t at = path.find('-'); at != std::string::npos && count < port_numbers_len;
         at = path.find('.', at + 1))
        port_numbers[count++] = static_cast<uint8_t>(std::strtoul(path.c_str() + at + 1, nullptr, 10));
    return count;
}
