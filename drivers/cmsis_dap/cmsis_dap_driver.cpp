// Choosing and opening the CMSIS-DAP probe of a connection.
#include "cmsis_dap_driver.hpp"

#include "config_file.hpp"
#include "dap_config.hpp"
#include "dap_link.hpp"
#include "dap_tcp.hpp"
#include "remote_links.hpp"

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
    if (target().rfind("dap:", 0) != 0 || !network::parse_host_port(std::string_view(target()).substr(4), host, tcp_port))
        return driver_kit::lost_link("\"" + target() +
                                     "\" is no target: give dap:HOST:PORT ([HOST] for IPv6), or none for a probe on USB");
    const std::string name =
        "dap:" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(tcp_port);
    const std::uint32_t timeout_ms = network::remote_timeout_ms();
    std::string why;
    network::Socket socket = network::connect_tcp(host, tcp_port, timeout_ms, why);
    if (!socket.valid()) return driver_kit::lost_link(name + ": " + why);
    return started(tcp_transport(std::move(socket), timeout_ms), name);
}

std::unique_ptr<driver_kit::Link> CmsisDapDriver::open_usb(std::uint8_t port) {
    DapConfig config;
    const std::string source = driver_kit::find_config_file("TAPSMITH_CMSIS_DAP", "cmsis-dap.conf", library_folder_);
    std::string problem;
    std::string text;
    if (!source.empty() &&
        (!driver_kit::read_config_file(source, text, problem) || !parse_dap_config(text, source, config, problem)))
        return driver_kit::lost_link(problem);
    const bool narrowed_by_file = config.id || config.serial || config.usb_path;
    // the adapter this process was told to use (a station's slot) wins over the file's
    const std::string chosen_by = ftdi::take_adapter_choice(config);

    std::unique_ptr<DapUsb> usb = factory_();
    std::vector<ProbeInfo> found;
    if (!usb->list(found, problem)) return driver_kit::lost_link("cannot search the USB bus: " + problem);
    const std::vector<ProbeChoice> choices = probe_choices(found, config);
    if (port >= choices.size())
        return driver_kit::lost_link("no CMSIS-DAP probe #" + std::to_string(port) + " found (" +
                                     std::to_string(choices.size()) + " connected" +
                                     (narrowed_by_file ? ", as " + source + " describes" : "") + chosen_by + ")");
    const ProbeChoice& chosen = choices[port];
    const std::string name = (chosen.probe.product.empty() ? std::string("CMSIS-DAP probe") : chosen.probe.product) + " " +
                             id_text({chosen.probe.vid, chosen.probe.pid}) + " #" + std::to_string(port) + " (" +
                             (chosen.bulk ? "v2" : "v1 HID") + ", USB " + chosen.probe.usb_path + ")";
    std::unique_ptr<DapTransport> transport = usb->open(chosen.index, chosen.bulk, problem);
    if (!transport)
        return driver_kit::lost_link("cannot open " + name +
                                     ": another program holds it, or this user may not open it (the udev rule "
                                     "70-tapsmith.rules gives the logged-in user access): " +
                                     problem);
    return started(std::move(transport), name);
}

}  // namespace tapsmith::cmsis_dap
