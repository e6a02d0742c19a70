// The FtdiUsb seam over libftdi1 (and libusb-1.0's record of each listed device for its bus,
// address and port path, which libftdi has no call for).
#include "libftdi_usb.hpp"

#include "usb_selection.hpp"

#include <ftdi.h>
#include <libusb.h>

#include <chrono>

namespace tapsmith::usb {

namespace {

class LibftdiUsb final : public FtdiUsb {
public:
    LibftdiUsb() : context_(ftdi_new()) {}
    ~LibftdiUsb() override {
        close();
        release_list();
        if (context_ != nullptr) ftdi_free(context_);
    }
    LibftdiUsb(const LibftdiUsb&) = delete;
    LibftdiUsb& operator=(const LibftdiUsb&) = delete;

    bool list(const std::vector<UsbId>& ids, std::vector<UsbDevice>& found, std::string& problem) override {
        found.clear();
        release_list();
        if (context_ == nullptr) {
            problem = "libftdi could not start";
            return false;
        }
        for (const UsbId& id : ids) {
            ftdi_device_list* list = nullptr;
            const int n = ftdi_usb_find_all(context_, &list, id.vid, id.pid);
            if (n < 0) {
                problem = error_text();
                return false;
            }
            lists_.push_back(list);
            for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
                UsbDevice device{id.vid, id.pid, 0, 0, {}, {}, {}};
                char product[128] = "";
                char serial[128] = "";
                // Reading the strings opens the device: without access they stay empty.
                if (ftdi_usb_get_strings(context_, d->dev, nullptr, 0, product, sizeof product, serial,
                                         sizeof serial) == 0) {
                    device.product = product;
                    device.serial = serial;
                }
                found.push_back(device);
                devices_.push_back(d->dev);
            }
        }
        return true;
    }

    void locate(std::vector<UsbDevice>& found) override {
        for (std::size_t i = 0; i < found.size() && i < devices_.size(); ++i) {
            libusb_device* dev = devices_[i];
            if (dev == nullptr) continue;
            found[i].bus = libusb_get_bus_number(dev);
            found[i].address = libusb_get_device_address(dev);
            std::uint8_t ports[max_port_depth] = {};
            const int depth = libusb_get_port_numbers(dev, ports, max_port_depth);
            found[i].path = usb_path_text(found[i].bus, ports, depth < 0 ? 0 : depth);
        }
    }

    bool open(std::size_t index, int interface, std::string& problem) override {
        if (index >= devices_.size()) {
            problem = "the device is gone";
            return false;
        }
        // A fresh context is on interface A already, the only one a single-interface chip has.
        const ftdi_interface which[] = {INTERFACE_A, INTERFACE_B, INTERFACE_C, INTERFACE_D};
        if ((interface != 0 && ftdi_set_interface(context_, which[interface & 3]) < 0) ||
            ftdi_usb_open_dev(context_, devices_[index]) < 0) {
            problem = error_text();
            return false;
        }
        open_ = true;
        return true;
    }

    FtdiChip chip() const override {
        switch (context_->type) {
        case TYPE_2232H: return FtdiChip::Ft2232h;
        case TYPE_4232H: return FtdiChip::Ft4232h;
        case TYPE_232H: return FtdiChip::Ft232h;
        default: return FtdiChip::Other;
        }
    }

    int write(const std::uint8_t* data, int size) override { return ftdi_write_data(context_, data, size); }
    int read(std::uint8_t* data, int size) override { return ftdi_read_data(context_, data, size); }
    bool purge() override { return ftdi_tcioflush(context_) == 0; }
    bool set_latency(std::uint8_t milliseconds) override { return ftdi_set_latency_timer(context_, milliseconds) == 0; }
    bool set_bitmode(std::uint8_t mask, std::uint8_t mode) override {
        mode_set_ = true;
        return ftdi_set_bitmode(context_, mask, mode) == 0;
    }

    void close() override {
        if (!open_) return;
        // Back to the mode the EEPROM sets, when this session changed it.
        if (mode_set_) ftdi_set_bitmode(context_, 0, BITMODE_RESET);
        ftdi_usb_close(context_);
        open_ = false;
        mode_set_ = false;
    }

    std::string error_text() override {
        const char* text = context_ != nullptr ? ftdi_get_error_string(context_) : nullptr;
        return text != nullptr ? text : "unknown error";
    }

    std::uint64_t now_ms() override {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

private:
    // USB allows at most 7 tiers of hubs.
    static constexpr int max_port_depth = 7;

    void release_list() {
        for (ftdi_device_list* list : lists_) ftdi_list_free(&list);
        lists_.clear();
        devices_.clear();
    }

    ftdi_context* context_;
    std::vector<ftdi_device_list*> lists_;
    std::vector<libusb_device*> devices_;
    bool open_ = false;
    bool mode_set_ = false;
};

}  // namespace

std::unique_ptr<FtdiUsb> make_libftdi_usb() { return std::make_unique<LibftdiUsb>(); }

}  // namespace tapsmith::usb
