// The simulation server's sessions: one client of remote-bitbang, XVC 1.0 or CMSIS-DAP over TCP
// driving a fresh simulated chain, every Update recorded. Each protocol is a file of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dap_processor.hpp"
#include "sim_chain.hpp"
#include "sim_config.hpp"

namespace tapsmith::sim {

struct ServerOptions {
    std::vector<DeviceConfig> devices;  // empty: the default chain
    ChainFaults faults;
    std::uint32_t timeout_ms = 30000;  // the longest silence of a client
    // The vector length an XVC client is told: its TMS and TDI vectors together stay within it.
    std::uint32_t xvc_vector_length = 2048;
    // What the CMSIS-DAP probe says of itself (packet size and count) and its faults.
    DapProbeOptions dap;
};

// The chain a session starts with: the devices of `options`, or the default chain.
inline std::vector<DeviceConfig> chain_of(const ServerOptions& options) {
    return options.devices.empty() ? default_chain() : options.devices;
}

struct SessionResult {
    bool ok = true;       // false: the client broke the protocol, or went silent
    std::string problem;  // why, one line
    std::uint64_t cycles = 0;
};

// The receive buffer asked for on the remote-bitbang listener: what a client that writes without
// blocking may send while the session's reading thread waits for a processor on a busy machine
// (a run of a million clocks is 2 MB).
inline constexpr int remote_bitbang_receive_buffer = 16 << 20;

// Serves the client on the connected socket `fd` until it quits or closes the connection.
// The chain starts afresh, every TAP in Test-Logic-Reset; the recording goes to `record` (not
// owned; null: none) and is flushed at the end. The socket is left open.
//
// Remote-bitbang: '0'..'7' set TCK (4), TMS (2) and TDI (1), the chain being clocked on each
// rising TCK edge; 'R' answers '0' or '1', the TDO of the cycle; 'r'..'u' set TRST (2) and
// SRST (1, ignored); 'B' and 'b' (the blink light) and blanks are ignored; 'Q' ends the session.
// The socket is read on a thread of its own as fast as the client writes, whatever playing costs,
// so that a client writing without blocking (OpenOCD) never finds it full; the answers go back in
// the order of the reads.
SessionResult serve_remote_bitbang(int fd, const ServerOptions& options, std::FILE* record);

// XVC 1.0: "getinfo:" answers "xvcServer_v1.0:<vector length>\n"; "settck:<period>" answers the
// period given; "shift:<bits><tms><tdi>" clocks the chain and answers the TDO vector, bit i
// being the TDO driven before the rising edge of cycle i.
SessionResult serve_xvc(int fd, const ServerOptions& options, std::FILE* record);

// CMSIS-DAP over TCP: each request comes behind an 8-byte header (signature 0x00504144, the
// payload's length, type 1) and is answered by the command processor behind a header of type 2.
// Requests may come before the answers to earlier ones are read (up to the packet count).
SessionResult serve_cmsis_dap(int fd, const ServerOptions& options, std::FILE* record);

}  // namespace tapsmith::sim
