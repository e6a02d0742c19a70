// Choosing, opening and setting up the USB-Blaster of a connection.
#include "usbblaster_driver.hpp"

#include "blaster_link.hpp"
#include "blaster_protocol.hpp"
#include "config_file.hpp"

namespace tapsmith::usbblaster {

const std::vector<ftdi::UsbId>& blaster_ids() {
    static const std::vector<ftdi::UsbId> ids = {{0x09fb, 0x6001}, {0x09fb, 0x6002}, {0x09fb, 0x6003}};
    return ids;
}

bool parse_usbblaster_config(std::string_view text, const std::string& source, ftdi::UsbSelection& selection,
                             std::string& error) {
    selection = {};
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        if (auto taken = ftdi::take_selection_key(key, value, selection)) return *taken;
        return "unknown key \"" + std::string(key) + "\"";
    };
    return driver_kit::parse_config_lines(text, source, take, error);
}

UsbBlasterDriver::UsbBlasterDriver(UsbFactory factory, std::string library_folder)
    : Driver(driver_kit::DriverConfig{"usb-blaster", protocol::byte_shift_hz}),
      factory_(std::move(factory)),
      library_folder_(std::move(library_folder)) {}

std::unique_ptr<driver_kit::Link> UsbBlasterDriver::open_link(std::uint8_t port, std::uint16_t) {
    ftdi::UsbSelection selection;
    const std::string source = driver_kit::find_config_file("TAPSMITH_USBBLASTER", "usbblaster.conf", library_folder_);
    std::string problem;
    std::string text;
    if (!source.empty() && (!driver_kit::read_config_file(source, text, problem) ||
                            !parse_usbblaster_config(text, source, selection, problem)))
        return driver_kit::lost_link(problem);
    const bool narrowed_by_file = selection.id || selection.serial || selection.usb_path;
    // the adapter this process was told to use wins over the file's
    const std::string chosen_by = ftdi::take_adapter_choice(selection);

    std::unique_ptr<ftdi::FtdiUsb> usb = factory_();
    const std::vector<ftdi::UsbId> ids = selection.id ? std::vector<ftdi::UsbId>{*selection.id} : blaster_ids();
    std::vector<ftdi::ListedDevice> found;
    if (!ftdi::list_in_port_order(*usb, ids, selection, found, problem))
        return driver_kit::lost_link("cannot search the USB bus: " + problem);
    if (port >= found.size()) {
        // The first VID:PID is the one named; the clones' are counted too.
        std::string more;
        for (std::size_t i = 1; i < ids.size(); ++i)
            more += (i == 1 ? ", " : i + 1 == ids.size() ? " and " : ", ") + ftdi::id_text(ids[i]);
        if (!more.empty()) more += " included";
        if (narrowed_by_file) more += ", as " + source + " describes";
        more += chosen_by;
        return driver_kit::lost_link(ftdi::no_device_text(ftdi::id_text(ids.front()), port, found.size(), more));
    }

    const ftdi::UsbDevice& chosen = found[port].device;
    std::string name = "USB-Blaster " + ftdi::id_text({chosen.vid, chosen.pid}) + " #" + std::to_string(port);
    if (!chosen.path.empty()) name += " (at " + chosen.path + ")";
    if (!usb->open(found[port].index, 0, problem)) return driver_kit::lost_link(ftdi::cannot_claim_text(name, problem));
    auto link = std::make_unique<BlasterLink>(std::move(usb), name);
    link->start();
    return link;
}

}  // namespace tapsmith::usbblaster
