// The FtdiUsb seam over libftdi1 (and libusb-1.0 for the bus and address of each device).
#include "libftdi_usb.hpp"

#include <ftdi.h>
#include <libusb.h>

#include <chrono>

#include "adapter_choice.hpp"

namespace tapsmith::ftdi {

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
                UsbDevice device{id.vid, id.pid, libusb_get_bus_number(d->dev), libusb_get_device_address(d->dev), {}, {}, {}};
                std::uint8_t ports[7];
                const int depth = libusb_get_port_numbers(d->dev, ports, sizeof ports);
                if (depth > 0)
                    device.port_path = driver_kit::usb_port_path(device.bus, {ports, static_cast<std::size_t>(depth)});
                char product[128] = "";
                char serial[128] = "";
                // Reading the strings opens the device: without access they stay empty.
                if (ftdi_usb_get_strings(context_, d->dev, nullptr, 0, product, sizeof product, serial, sizeof serial) ==
                    0) {
                    device.product = product;
                    device.serial = serial;
                }
                found.push_back(device);
                devices_.push_back(d->dev);
            }
        }
        return true;
    }

    bool open(std::size_t index, int interface, std::string& problem) override {
        if (index >= devices_.size()) {
            problem = "the device is gone";
            return false;
        }
        const ftdi_interface which[] = {INTERFACE_A, INTERFACE_B, INTERFACE_C, INTERFACE_D};
        if (ftdi_set_interface(context_, which[interface & 3]) < 0 || ftdi_usb_open_dev(context_, devices_[index]) < 0) {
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
        return ftdi_set_bitmode(context_, mask, mode) == 0;
    }

    void close() override {
        if (!open_) return;
        ftdi_set_bitmode(context_, 0, BITMODE_RESET);
        ftdi_usb_close(context_);
        open_ = false;
    }

    std::string error_text() override {
        const char* text = context_ != nullptr ? ftdi_get_error_string(context_) : nullptr;
        return text != nullptr ? text : "unknown error";
    }

    std::uint64_t now_ms() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }

private:
    void release_list() {
        for (ftdi_device_list* list : lists_) ftdi_list_free(&list);
        lists_.clear();
        devices_.clear();
    }

    ftdi_context* context_;
    std::vector<ftdi_device_list*> lists_;
    std::vector<libusb_device*> devices_;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<FtdiUsb> make_libftdi_usb() { return std::make_unique<LibftdiUsb>(); }

}  // namespace tapsmith::ftdi
