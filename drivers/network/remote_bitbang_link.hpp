// The remote-bitbang client link over a connected TCP socket.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link.hpp"
#include "socket_io.hpp"

namespace tapsmith::network {

// The link of a remote-bitbang server on `socket`, named `name` in its problems; `timeout_ms` is
// the longest wait for any answer.
std::unique_ptr<driver_kit::Link> remote_bitbang_link(Socket socket, std::uint32_t timeout_ms, std::string name);

}  // namespace tapsmith::network
