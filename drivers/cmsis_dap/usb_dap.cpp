// CMSIS-DAP probes on USB: found with libusb-1.0 by their interface and product strings, v2
// probes moved with bulk transfers, v1 probes with HID reports through hidapi (hidraw).
#include "usb_dap.hpp"

#include <hidapi/hidapi.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "dap_protocol.hpp"
#include "usb_selection.hpp"

namespace tapsmith::cmsis_dap {

namespace {

// The longest wait for a USB transfer.
constexpr unsigned usb_timeout_ms = 5000;
constexpr std::string_view dap_marker = "CMSIS-DAP";

using Context = std::shared_ptr<libusb_context>;

std::string usb_error(const char* doing, int code) {
    return std::string("USB error while ") + doing + ": " + libusb_error_name(code);
}

std::string string_descriptor(libusb_device_handle* handle, std::uint8_t index) {
    if (handle == nullptr || index == 0) return {};
    unsigned char text[256] = {};
    const int length = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
    return length > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length))
                      : std::string();
}

bool names_dap(const std::string& text) { return text.find(dap_marker) != std::string::npos; }

class BulkTransport final : public DapTransport {
public:
    BulkTransport(Context context, libusb_device_handle* handle, int interface, std::uint8_t out, std::uint8_t in)
        : context_(std::move(context)), handle_(handle), interface_(interface), out_(out), in_(in) {}
    ~BulkTransport() override {
        libusb_release_interface(handle_, interface_);
        libusb_close(handle_);
    }
    BulkTransport(const BulkTransport&) = delete;
    BulkTransport& operator=(const BulkTransport&) = delete;

    bool send(const std::uint8_t* packet, std::size_t size, std::string& problem) override {
        int done = 0;
        const int rc = libusb_bulk_transfer(handle_, out_, const_cast<unsigned char*>(packet), static_cast<int>(size),
                                            &done, usb_timeout_ms);
        if (rc != 0) problem = usb_error("writing", rc);
        else if (static_cast<std::size_t>(done) != size)
            problem = "the probe took " + std::to_string(done) + " of " + std::to_string(size) + " bytes";
        return problem.empty();
    }

    long receive(std::uint8_t* packet, std::size_t capacity, std::string& problem) override {
        int done = 0;
        const int rc = libusb_bulk_transfer(handle_, in_, packet, static_cast<int>(capacity), &done, usb_timeout_ms);
        if (rc == LIBUSB_ERROR_TIMEOUT) problem = "no answer within " + std::to_string(usb_timeout_ms) + " ms";
        else if (rc != 0) problem = usb_error("reading", rc);
        return rc == 0 ? done : -1;
    }

private:
    Context context_;
    libusb_device_handle* handle_;
    int interface_;
    std::uint8_t out_;
    std::uint8_t in_;
};

class HidTransport final : public DapTransport {
public:
    explicit HidTransport(hid_device* device) : device_(device), report_(1 + hid_report_size) {}
    ~HidTransport() override {
        hid_close(device_);
        hid_exit();
    }
    HidTransport(const HidTransport&) = delete;
    HidTransport& operator=(const HidTransport&) = delete;

    void set_packet_size(std::size_t size) override { report_.assign(1 + size, 0); }

    // Every report is the packet size long, behind report number 0.
    bool send(const std::uint8_t* packet, std::size_t size, std::string& problem) override {
        std::fill(report_.begin(), report_.end(), 0);
        std::memcpy(report_.data() + 1, packet, size);
        if (hid_write(device_, report_.data(), report_.size()) < 0) {
            problem = "HID error while writing: " + error_text();
            return false;
        }
        return true;
    }

    long receive(std::uint8_t* packet, std::size_t capacity, std::string& problem) override {
        const int got = hid_read_timeout(device_, packet, capacity, static_cast<int>(usb_timeout_ms));
        if (got == 0) problem = "no answer within " + std::to_string(usb_timeout_ms) + " ms";
        else if (got < 0) problem = "HID error while reading: " + error_text();
        return got > 0 ? got : -1;
    }

private:
    std::string error_text() {
        const wchar_t* text = hid_error(device_);
        std::string out;
        for (; text != nullptr && *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
        return out.empty() ? "unknown" : out;
    }

    hid_device* device_;
    std::vector<std::uint8_t> report_;
};

// Whether the hidraw node `path` belongs to interface `interface` of the device at `usb_path`:
// its sysfs device lives below "<usb_path>:<config>.<interface>".
bool hidraw_at(const char* path, const std::string& usb_path, int interface) {
    const std::string_view node(path);
    const auto slash = node.rfind('/');
    const std::string link =
        "/sys/class/hidraw/" + std::string(node.substr(slash == std::string_view::npos ? 0 : slash + 1)) + "/device";
    char real[PATH_MAX];
    if (::realpath(link.c_str(), real) == nullptr) return false;
    const std::string_view full(real);
    const std::string head = "/" + usb_path + ":";
    const auto at = full.find(head);
    if (at == std::string_view::npos) return false;
    std::string_view name = full.substr(at + head.size());
    name = name.substr(0, name.find('/'));
    const std::string tail = "." + std::to_string(interface);
    return name.size() > tail.size() && name.substr(name.size() - tail.size()) == tail;
}

class UsbDap final : public DapUsb {
public:
    ~UsbDap() override {
        for (Entry& e : entries_) libusb_unref_device(e.device);
    }

    bool list(std::vector<ProbeInfo>& found, std::string& problem) override {
        if (!context_) {
            libusb_context* raw = nullptr;
            if (const int rc = libusb_init(&raw); rc != 0) {
                problem = usb_error("starting", rc);
                return false;
            }
            context_ = Context(raw, libusb_exit);
        }
        libusb_device** devices = nullptr;
        const ssize_t count = libusb_get_device_list(context_.get(), &devices);
        if (count < 0) {
            problem = usb_error("listing the devices", static_cast<int>(count));
            return false;
        }
        for (ssize_t i = 0; i < count; ++i) look_at(devices[i], found);
        libusb_free_device_list(devices, 1);
        return true;
    }

    std::unique_ptr<DapTransport> open(std::size_t index, bool bulk, std::string& problem) override {
        if (index >= entries_.size()) {
            problem = "the probe is gone";
            return nullptr;
        }
        const Entry& e = entries_[index];
        return bulk ? open_bulk(e, problem) : open_hid(e, problem);
    }

private:
    struct Entry {
        libusb_device* device = nullptr;
        ProbeInfo info;
        int bulk_interface = -1;
        std::uint8_t out = 0;
        std::uint8_t in = 0;
        int hid_interface = -1;
    };

    void look_at(libusb_device* device, std::vector<ProbeInfo>& found) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0) return;
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0 &&
            libusb_get_config_descriptor(device, 0, &config) != 0)
            return;
        libusb_device_handle* handle = nullptr;
        bool wanted = false;
        for (int i = 0; i < config->bNumInterfaces; ++i)
            if (config->interface[i].num_altsetting > 0) {
                const int c = config->interface[i].altsetting[0].bInterfaceClass;
                wanted = wanted || c == LIBUSB_CLASS_VENDOR_SPEC || c == LIBUSB_CLASS_HID;
            }
        // Strings need the device opened; one this user may not open is not looked at further.
        if (!wanted || libusb_open(device, &handle) != 0) {
            libusb_free_config_descriptor(config);
            return;
        }
        Entry e;
        e.info.vid = descriptor.idVendor;
        e.info.pid = descriptor.idProduct;
        e.info.bus = libusb_get_bus_number(device);
        e.info.address = libusb_get_device_address(device);
        e.info.product = string_descriptor(handle, descriptor.iProduct);
        e.info.serial = string_descriptor(handle, descriptor.iSerialNumber);
        std::uint8_t ports[8];
        const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
        e.info.usb_path = usb::usb_path_text(e.info.bus, ports, depth);
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            if (config->interface[i].num_altsetting == 0) continue;
            const libusb_interface_descriptor& alt = config->interface[i].altsetting[0];
            const std::string name = string_descriptor(handle, alt.iInterface);
            if (alt.bInterfaceClass == LIBUSB_CLASS_VENDOR_SPEC && names_dap(name) && e.bulk_interface < 0) {
                std::uint8_t out = 0, in = 0;
                for (int k = 0; k < alt.bNumEndpoints; ++k) {
                    const libusb_endpoint_descriptor& ep = alt.endpoint[k];
                    if ((ep.bmAttributes & 3) != LIBUSB_TRANSFER_TYPE_BULK) continue;
                    std::uint8_t& slot = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0 ? in : out;
                    if (slot == 0) slot = ep.bEndpointAddress;
                }
                if (out != 0 && in != 0) {
                    e.bulk_interface = alt.bInterfaceNumber;
                    e.out = out;
                    e.in = in;
                }
            } else if (alt.bInterfaceClass == LIBUSB_CLASS_HID && (names_dap(name) || names_dap(e.info.product)) &&
                       e.hid_interface < 0) {
                e.hid_interface = alt.bInterfaceNumber;
            }
        }
        libusb_close(handle);
        libusb_free_config_descriptor(config);
        if (e.bulk_interface < 0 && e.hid_interface < 0) return;
        e.info.bulk = e.bulk_interface >= 0;
        e.info.hid = e.hid_interface >= 0;
        e.device = libusb_ref_device(device);
        found.push_back(e.info);
        entries_.push_back(e);
    }

    std::unique_ptr<DapTransport> open_bulk(const Entry& e, std::string& problem) {
        libusb_device_handle* handle = nullptr;
        if (const int rc = libusb_open(e.device, &handle); rc != 0) {
            problem = usb_error("opening", rc);
            return nullptr;
        }
        libusb_set_auto_detach_kernel_driver(handle, 1);
        if (const int rc = libusb_claim_interface(handle, e.bulk_interface); rc != 0) {
            problem = usb_error("claiming the interface", rc);
            libusb_close(handle);
            return nullptr;
        }
        return std::make_unique<BulkTransport>(context_, handle, e.bulk_interface, e.out, e.in);
    }

    std::unique_ptr<DapTransport> open_hid(const Entry& e, std::string& problem) {
        if (hid_init() != 0) {
            problem = "hidapi cannot start";
            return nullptr;
        }
        hid_device_info* all = hid_enumerate(e.info.vid, e.info.pid);
        hid_device* device = nullptr;
        for (const hid_device_info* d = all; d != nullptr && device == nullptr; d = d->next)
            if (d->interface_number == e.hid_interface && hidraw_at(d->path, e.info.usb_path, e.hid_interface))
                device = hid_open_path(d->path);
        hid_free_enumeration(all);
        if (device == nullptr) {
            problem = "no hidraw device for its HID interface could be opened";
            hid_exit();
            return nullptr;
        }
        return std::make_unique<HidTransport>(device);
    }

    Context context_;
    std::vector<Entry> entries_;
};

}  // namespace

std::unique_ptr<DapUsb> make_usb_dap() { return std::make_unique<UsbDap>(); }

}  // namespace tapsmith::cmsis_dap
