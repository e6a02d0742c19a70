// The network targets: their text, and the connection to the link of their protocol.
#include "remote_links.hpp"

#include <charconv>
#include <cstdlib>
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

std::optional<std::uint32_t> remote_timeout_ms(std::string& problem) {
    const char* text = std::getenv("TAPSMITH_NETWORK_TIMEOUT_MS");
    if (text == nullptr || *text == '\0') return default_remote_timeout_ms;
    const auto value = parse_decimal(text, 600000);
    if (value && *value > 0) return value;
    problem = "TAPSMITH_NETWORK_TIMEOUT_MS is \"" + printable(text) +
              "\": give the longest wait in milliseconds, 1 to 600000";
    return std::nullopt;
}

std::string printable(std::string_view text, std::size_t most) {
    std::string out;
    for (const char c : text.substr(0, most)) out += c >= 0x20 && c < 0x7f ? c : '?';
    if (text.size() > most) out += "...";
    return out;
}

bool parse_host_port(std::string_view text, std::string& host, std::uint16_t& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view name = text.substr(0, colon);
    if (name.front() == '[') {
        if (name.size() < 3 || name.back() != ']') return false;
        name = name.substr(1, name.size() - 2);
        if (name.find_first_of("[]") != std::string_view::npos) return false;
    } else if (name.find_first_of(":[]") != std::string_view::npos) {
        return false;  // an IPv6 address goes in brackets
    }
    const auto number = parse_decimal(text.substr(colon + 1), 65535);
    if (name.find_first_of(" \t") != std::string_view::npos || !number || *number == 0) return false;
    host = std::string(name);
    port = static_cast<std::uint16_t>(*number);
    return true;
}

bool parse_remote_target(std::string_view text, RemoteTarget& target) {
    RemoteTarget result;
    if (text.substr(0, 4) == "rbb:") result.protocol = RemoteProtocol::RemoteBitbang;
    else if (text.substr(0, 4) == "xvc:") result.protocol = RemoteProtocol::Xvc;
    else return false;
    if (!parse_host_port(text.substr(4), result.host, result.port)) return false;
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
