// The network driver: the kit's entry points over a link to the TAP that the target names,
// "xvc:HOST:PORT" or "rbb:HOST:PORT", handed in by jtag_set_target before the connection.
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "driver_exports.hpp"
#include "remote_links.hpp"

namespace tapsmith::network {

namespace {

// TAPSMITH_NETWORK_TIMEOUT_MS, 1 to 600000, else the default: the longest wait for the
// connection and for any answer.
std::uint32_t timeout_ms() {
    const char* text = std::getenv("TAPSMITH_NETWORK_TIMEOUT_MS");
    if (text == nullptr) return default_remote_timeout_ms;
    const std::string_view s(text);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size() || value == 0 || value > 600000) return default_remote_timeout_ms;
    return value;
}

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
            return lost_link("\"" + target() + "\" is no target: give xvc:HOST:PORT or rbb:HOST:PORT ([HOST] for IPv6)");
        return connect_remote(remote, timeout_ms());
    }
};

}  // namespace

}  // namespace tapsmith::network

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() {
    static network::NetworkDriver driver;
    return driver;
}
