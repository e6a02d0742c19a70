// The network links: a TAP reached over TCP with the remote-bitbang or the XVC 1.0 protocol,
// as driver-kit links (the network driver's, and the simulated adapter's `remote` key).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link.hpp"

namespace tapsmith::network {

enum class RemoteProtocol { None, RemoteBitbang, Xvc };

struct RemoteTarget {
    RemoteProtocol protocol = RemoteProtocol::None;
    std::string host;  // a name or a numeric address, IPv6 without its brackets
    std::uint16_t port = 0;
};

// The longest wait for the connection and for any answer, unless the driver is told otherwise.
inline constexpr std::uint32_t default_remote_timeout_ms = 5000;

// The longest wait of every driver that reaches its TAP over TCP: TAPSMITH_NETWORK_TIMEOUT_MS
// (1 to 600000) when it is set and not empty, else the default. Nothing, with `problem` naming
// the variable and what it holds, when it holds anything else.
std::optional<std::uint32_t> remote_timeout_ms(std::string& problem);

// `text` for a message: a byte outside printable ASCII shown as '?', at most `most` bytes and
// "..." when there were more.
std::string printable(std::string_view text, std::size_t most = 64);

// "HOST:PORT" (an IPv6 HOST in brackets, PORT 1 to 65535): the host without brackets and the
// port; false for anything else, `host` and `port` left as they were.
bool parse_host_port(std::string_view text, std::string& host, std::uint16_t& port);

// "rbb:HOST:PORT" or "xvc:HOST:PORT" (an IPv6 HOST in brackets, PORT 1 to 65535); false for
// anything else, `target` left as it was.
bool parse_remote_target(std::string_view text, RemoteTarget& target);

// The target as written: "rbb:127.0.0.1:5555", "xvc:[::1]:2542".
std::string describe(const RemoteTarget& target);

// Connects to `target` within `timeout_ms` (also the longest wait for any answer later). An XVC
// link asks the server for its vector length at once; its TCK period is set through
// set_frequency(), which the driver kit calls right after the connection. Never null: a link
// that could not be made is returned lost, its problem starting with the target as written.
std::unique_ptr<driver_kit::Link> connect_remote(const RemoteTarget& target, std::uint32_t timeout_ms);

using driver_kit::lost_link;

}  // namespace tapsmith::network
