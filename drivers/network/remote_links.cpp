// The network targets: their text, and the connection to the link of their protocol.
#include "remote_links.hpp"

#include <charconv>
#include <optional>

#include "remote_bitbang_link.hpp"
#include "socket_io.hpp"
#include "xvc_link.hpp"

namespace tapsmith::network {

namespace {

// Decimal, the whole text, at most `high`.
std::optional<std::uint32_t> parse_decimal(std::string_view s, std::uint32_t high) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || value > high) return std::nullopt;
    return value;
}

}  // namespace

bool parse_remote_target(std::string_view text, RemoteTarget& target) {
    RemoteTarget result;
    if (text.substr(0, 4) == "rbb:") result.protocol = RemoteProtocol::RemoteBitbang;
    else if (text.substr(0, 4) == "xvc:") result.protocol = RemoteProtocol::Xvc;
    else return false;
    text.remove_prefix(4);
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of(":[]") != std::string_view::npos) {
        return false;  // an IPv6 address goes in brackets
    }
    const auto port = parse_decimal(text.substr(colon + 1), 65535);
    if (host.find_first_of(" \t") != std::string_view::npos || !port || *port == 0) return false;
    result.host = std::string(host);
    result.port = static_cast<std::uint16_t>(*port);
    target = result;
    return true;
}

std::string describe(const RemoteTarget& target) {
    const char* protocol = target.protocol == RemoteProtocol::Xvc ? "xvc" : "rbb";
    const bool bracket = target.host.find(':') != std::string::npos;
    return std::string(protocol) + ":" + (bracket ? "[" + target.host + "]" : target.host) + ":" +
           std::to_string(target.port);
}

std::unique_ptr<driver_kit::Link> connect_remote(const RemoteTarget& target, std::uint32_t timeout_ms) {
    const std::string name = describe(target);
    std::string why;
    Socket socket = connect_tcp(target.host, target.port, timeout_ms, why);
    if (!socket.valid()) return lost_link(name + ": " + why);
    if (target.protocol == RemoteProtocol::Xvc) {
        return xvc_link(std::move(socket), timeout_ms, name);
    }
    return remote_bitbang_link(std::move(socket), timeout_ms, name);
}

}  // namespace tapsmith::network
