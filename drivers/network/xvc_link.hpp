// The XVC 1.0 client link over a connected TCP socket.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link.hpp"
#include "socket_io.hpp"

namespace tapsmith::network {

// The link of an XVC 1.0 server on `socket`, named `name` in its problems; `timeout_ms` is the
// longest wait for any answer. It asks the server for its version and vector length at once:
// a server that gives none makes the link lost.
std::unique_ptr<driver_kit::Link> xvc_link(Socket socket, std::uint32_t timeout_ms, std::string name);

}  // namespace tapsmith::network
