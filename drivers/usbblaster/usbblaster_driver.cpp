// Choosing, opening and setting up the USB-Blaster of a connection.
#include "usbblaster_driver.hpp"

#include "blaster_link.hpp"
#include "blaster_protocol.hpp"
#include "config_file.hpp"
#include "usb_opening.hpp"

namespace tapsmith::usbblaster {

const std::vector<usb::UsbId>& blaster_ids() {
    static const std::vector<usb::UsbId> ids = {{0x09fb, 0x6001}, {0x09fb, 0x6002}, {0x09fb, 0x6003}};
    return ids;
}

bool parse_usbblaster_config(std::string_view text, const std::string& source, usb::UsbSelection& selection,
                             std::string& error) {
    selection = {};
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        if (auto taken = usb::take_selection_key(key, value, selection)) return *taken;
        return "unknown key \"" + std::string(key) + "\"";
    };
    return driver_kit::parse_config_lines(text, source, take, error);
}

UsbBlasterDriver::UsbBlasterDriver(UsbFactory factory, std::string library_folder)
    : Driver(driver_kit::DriverConfig{"usb-blaster", protocol::byte_shift_hz}), factory_(std::move(factory)),
      library_folder_(std::move(library_folder)) {}

std::unique_ptr<driver_kit::Link> UsbBlasterDriver::open_link(std::uint8_t port, std::uint16_t) {
    usb::UsbSelection selection;
    usb::UsbOpening opening({"TAPSMITH_USBBLASTER", "usbblaster.conf", library_folder_}, selection,
                            parse_usbblaster_config);
    if (opening.failed()) return opening.lost();
    opening.choose(selection);

    std::unique_ptr<usb::FtdiUsb> bus = factory_();
    const std::vector<usb::UsbId> ids = selection.id ? std::vector<usb::UsbId>{*selection.id} : blaster_ids();
    std::vector<usb::ListedDevice> found;
    std::string problem;
    if (!usb::list_in_port_order(*bus, ids, selection, found, problem)) return opening.cannot_search(problem);
    if (port >= found.size()) {
        // The first VID:PID is the one named; the clones' are counted too.
        std::string more;
        for (std::size_t i = 1; i < ids.size(); ++i)
            more += (i == 1 ? ", " : i + 1 == ids.size() ? " and " : ", ") + usb::id_text(ids[i]);
        if (!more.empty()) more += " included";
        return opening.no_device("device " + usb::id_text(ids.front()), port, found.size(), more);
    }

    const usb::UsbDevice& chosen = found[port].device;
    std::string name = "USB-Blaster " + usb::id_text({chosen.vid, chosen.pid}) + " #" + std::to_string(port);
    if (!chosen.path.empty()) name += " (at " + chosen.path + ")";
    if (!bus->open(found[port].index, 0, problem)) return opening.cannot_claim(name, problem);
    auto link = std::make_unique<BlasterLink>(std::move(bus), name);
    link->start();
    return link;
}

}  // namespace tapsmith::usbblaster
