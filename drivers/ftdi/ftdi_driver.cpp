// Choosing, opening and setting up the FTDI device of a connection.
#include "ftdi_driver.hpp"

#include "adapter_table.hpp"
#include "config_file.hpp"
#include "mpsse_link.hpp"

namespace tapsmith::ftdi {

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
    const bool narrowed_by_file = config.id || config.product || config.serial || config.usb_path;
    // the adapter this process was told to use wins over the file's
    const std::string chosen_by = take_adapter_choice(config);

    std::unique_ptr<FtdiUsb> usb = factory_();
    const std::vector<UsbId> ids = wanted_ids(config);
    std::vector<UsbDevice> found;
    if (!usb->list(ids, found, problem)) return driver_kit::lost_link("cannot search the USB bus: " + problem);
    // The messages name each adapter's bus and address, so every device is located.
    usb->locate(found);
    const std::vector<Candidate> all = candidates(found, config);
    if (port >= all.size())
        return driver_kit::lost_link(no_device_text(
            ids_text(ids), port, all.size(),
            (narrowed_by_file ? ", as " + source + " describes" : "") + chosen_by));

    const Candidate& chosen = all[port];
    const std::string name = chosen.row.name + " " + id_text(chosen.row.id) + " #" + std::to_string(port) + " (bus " +
                             std::to_string(chosen.device.bus) + " address " + std::to_string(chosen.device.address) +
                             ")";
    if (!usb->open(chosen.index, chosen.row.interface, problem))
        return driver_kit::lost_link(cannot_claim_text(name, problem));
    auto link = std::make_unique<MpsseLink>(std::move(usb), chosen.row.layout, name);
    link->start();
    return link;
}

}  // namespace tapsmith::ftdi
