// Choosing, opening and setting up the FTDI device of a connection.
#include "ftdi_driver.hpp"

#include "adapter_choice.hpp"
#include "adapter_table.hpp"
#include "config_file.hpp"
#include "mpsse_link.hpp"

namespace tapsmith::ftdi {

namespace {

std::string ids_text(const std::vector<UsbId>& ids) {
    std::string text;
    for (const UsbId& id : ids) text += (text.empty() ? "" : ", ") + id_text(id);
    return text;
}

}  // namespace

FtdiDriver::FtdiDriver(UsbFactory factory, std::string library_folder)
    : Driver(driver_kit::DriverConfig{"ftdi"}), factory_(std::move(factory)), library_folder_(std::move(library_folder)) {}

std::unique_ptr<driver_kit::Link> FtdiDriver::open_link(std::uint8_t port, std::uint16_t) {
    FtdiConfig config;
    const std::string source = driver_kit::find_config_file("TAPSMITH_FTDI", "ftdi.conf", library_folder_);
    std::string problem;
    std::string text;
    if (!source.empty() &&
        (!driver_kit::read_config_file(source, text, problem) || !parse_ftdi_config(text, source, config, problem)))
        return driver_kit::lost_link(problem);
    // the adapter this process was told to use wins over the file's
    const driver_kit::AdapterChoice choice = driver_kit::adapter_choice_from_environment();
    if (choice.serial) config.serial = choice.serial;
    if (choice.usb_path) config.usb_path = choice.usb_path;

    std::unique_ptr<FtdiUsb> usb = factory_();
    const std::vector<UsbId> ids = wanted_ids(config);
    std::vector<UsbDevice> found;
    if (!usb->list(ids, found, problem)) return driver_kit::lost_link("cannot search the USB bus: " + problem);
    const std::vector<Candidate> all = candidates(found, config);
    if (port >= all.size()) {
        std::string narrowed;
        if (config.id || config.product || (config.serial && !choice.serial) || (config.usb_path && !choice.usb_path))
            narrowed += ", as " + source + " describes";
        if (choice.serial) narrowed += ", serial " + *choice.serial;
        if (choice.usb_path) narrowed += ", at USB port " + *choice.usb_path;
        return driver_kit::lost_link("no device " + ids_text(ids) + " #" + std::to_string(port) + " found (" +
                                     std::to_string(all.size()) + " matching connected" + narrowed + ")");
    }

    const Candidate& chosen = all[port];
    const std::string name = chosen.row.name + " " + id_text(chosen.row.id) + " #" + std::to_string(port) + " (bus " +
                             std::to_string(chosen.device.bus) + " address " + std::to_string(chosen.device.address) +
                             ")";
    if (!usb->open(chosen.index, chosen.row.interface, problem))
        return driver_kit::lost_link(
            "cannot claim " + name + ": another driver or program holds it, or this user may not open it (the udev " +
            "rule 70-tapsmith.rules gives the logged-in user access): " + problem);
    auto link = std::make_unique<MpsseLink>(std::move(usb), chosen.row.layout, name);
    link->start();
    return link;
}

}  // namespace tapsmith::ftdi
