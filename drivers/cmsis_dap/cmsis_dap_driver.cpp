// Choosing and opening the CMSIS-DAP probe of a connection.
#include "cmsis_dap_driver.hpp"

#include "dap_config.hpp"
#include "dap_link.hpp"
#include "dap_tcp.hpp"
#include "remote_links.hpp"
#include "usb_opening.hpp"

namespace tapsmith::cmsis_dap {

namespace {

std::unique_ptr<driver_kit::Link> started(std::unique_ptr<DapTransport> transport, const std::string& name) {
    auto link = std::make_unique<DapLink>(std::move(transport), name);
    link->start();
    return link;
}

}  // namespace

CmsisDapDriver::CmsisDapDriver(UsbFactory factory, std::string library_folder)
    : Driver(driver_kit::DriverConfig{"cmsis-dap"}), factory_(std::move(factory)),
      library_folder_(std::move(library_folder)) {}

std::unique_ptr<driver_kit::Link> CmsisDapDriver::open_link(std::uint8_t port, std::uint16_t) {
    return target().empty() ? open_usb(port) : open_tcp();
}

std::unique_ptr<driver_kit::Link> CmsisDapDriver::open_tcp() {
    std::string host;
    std::uint16_t tcp_port = 0;
    if (target().rfind("dap:", 0) != 0 ||
        !network::parse_host_port(std::string_view(target()).substr(4), host, tcp_port))
        return driver_kit::lost_link(
            "\"" + target() + "\" is no target: give dap:HOST:PORT ([HOST] for IPv6), or none for a probe on USB");
    const std::string name =
        "dap:" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(tcp_port);
    std::string why;
    const auto timeout_ms = network::remote_timeout_ms(why);
    if (!timeout_ms) return driver_kit::lost_link(why);
    network::Socket socket = network::connect_tcp(host, tcp_port, *timeout_ms, why);
    if (!socket.valid()) return driver_kit::lost_link(name + ": " + why);
    return started(tcp_transport(std::move(socket), *timeout_ms), name);
}

std::unique_ptr<driver_kit::Link> CmsisDapDriver::open_usb(std::uint8_t port) {
    usb::UsbSelection config;
    usb::UsbOpening opening({"TAPSMITH_CMSIS_DAP", "cmsis-dap.conf", library_folder_}, config, parse_dap_config);
    if (opening.failed()) return opening.lost();
    opening.choose(config);

    std::unique_ptr<DapUsb> bus = factory_();
    std::vector<ProbeInfo> found;
    std::string problem;
    if (!bus->list(found, problem)) return opening.cannot_search(problem);
    const std::vector<ProbeChoice> choices = probe_choices(found, config);
    if (port >= choices.size()) return opening.no_device("CMSIS-DAP probe", port, choices.size());

    const ProbeChoice& chosen = choices[port];
    const std::string name = (chosen.probe.product.empty() ? std::string("CMSIS-DAP probe") : chosen.probe.product) +
                             " " + usb::id_text({chosen.probe.vid, chosen.probe.pid}) + " #" + std::to_string(port) +
                             " (" + (chosen.bulk ? "v2" : "v1 HID") + ", USB " + chosen.probe.usb_path + ")";
    std::unique_ptr<DapTransport> transport = bus->open(chosen.index, chosen.bulk, problem);
    if (!transport) return opening.cannot_claim(name, problem);
    return started(std::move(transport), name);
}

}  // namespace tapsmith::cmsis_dap
