// Choosing, opening and setting up the FTDI device of a connection.
#include "ftdi_driver.hpp"

#include "adapter_table.hpp"
#include "mpsse_link.hpp"
#include "usb_opening.hpp"

namespace tapsmith::ftdi {

FtdiDriver::FtdiDriver(UsbFactory factory, std::string library_folder)
    : Driver(driver_kit::DriverConfig{"ftdi"}), factory_(std::move(factory)),
      library_folder_(std::move(library_folder)) {}

std::unique_ptr<driver_kit::Link> FtdiDriver::open_link(std::uint8_t port, std::uint16_t) {
    FtdiConfig config;
    usb::UsbOpening opening({"TAPSMITH_FTDI", "ftdi.conf", library_folder_}, config, parse_ftdi_config);
    if (opening.failed()) return opening.lost();
    opening.choose(config, config.product.has_value());

    std::unique_ptr<usb::FtdiUsb> bus = factory_();
    const std::vector<usb::UsbId> ids = wanted_ids(config);
    std::vector<usb::UsbDevice> found;
    std::string problem;
    if (!bus->list(ids, found, problem)) return opening.cannot_search(problem);
    // The messages name each adapter's bus and address, so every device is located.
    bus->locate(found);
    const std::vector<Candidate> all = candidates(found, config);
    if (port >= all.size()) return opening.no_device("device " + usb::ids_text(ids), port, all.size());

    const Candidate& chosen = all[port];
    const std::string name = chosen.row.name + " " + usb::id_text(chosen.row.id) + " #" + std::to_string(port) +
                             " (bus " + std::to_string(chosen.device.bus) + " address " +
                             std::to_string(chosen.device.address) + ")";
    if (!bus->open(chosen.index, chosen.row.interface, problem)) return opening.cannot_claim(name, problem);
    auto link = std::make_unique<MpsseLink>(std::move(bus), chosen.row.layout, name);
    link->start();
    return link;
}

}  // namespace tapsmith::ftdi
