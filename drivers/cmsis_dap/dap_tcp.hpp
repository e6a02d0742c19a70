// CMSIS-DAP over TCP: the transport of a probe or server reached as dap:HOST:PORT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dap_transport.hpp"
#include "socket_io.hpp"

namespace tapsmith::cmsis_dap {

// The transport over a connected socket: each request goes out behind its 8-byte header (type
// request), each answer is read as a header (signature and type response checked) and the
// payload it announces. Every wait is bounded by `timeout_ms`.
std::unique_ptr<DapTransport> tcp_transport(network::Socket socket, std::uint32_t timeout_ms);

}  // namespace tapsmith::cmsis_dap
