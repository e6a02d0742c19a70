// The network driver: the kit's entry points over a link to the TAP that the target names,
// "xvc:HOST:PORT" or "rbb:HOST:PORT", handed in by jtag_set_target before the connection.
#include "driver_exports.hpp"
#include "remote_links.hpp"

namespace tapsmith::network {

namespace {

class NetworkDriver final : public driver_kit::Driver {
public:
    NetworkDriver() : Driver({"network"}) {}

private:
    // The port and speed code are not the link's: TCK comes through set_frequency, the place
    // through the target. An empty or malformed target is a lost link with the reason.
    std::unique_ptr<driver_kit::Link> open_link(std::uint8_t, std::uint16_t) override {
        if (target().empty())
            return lost_link("no target given: the Network device needs xvc:HOST:PORT or rbb:HOST:PORT");
        RemoteTarget remote;
        if (!parse_remote_target(target(), remote))
            return lost_link("\"" + target() +
                             "\" is no target: give xvc:HOST:PORT or rbb:HOST:PORT ([HOST] for IPv6)");
        std::string problem;
        const auto timeout_ms = remote_timeout_ms(problem);
        if (!timeout_ms) return lost_link(problem);
        return connect_remote(remote, *timeout_ms);
    }
};

}  // namespace

}  // namespace tapsmith::network

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static network::NetworkDriver driver;
    return driver;
}
