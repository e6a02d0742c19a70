// The simulated adapter's configuration: the chain description and the test switches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote_links.hpp"
#include "sim_chain.hpp"

// The configuration file: one `key = value` a line; blank lines and lines starting with '#'
// are skipped.
//
//   device = plain ir=N [idcode=X]    a device of the chain, listed from TDO; N is 2..32
//          [idcode_ir=C] [ir_capture=P] [dr=C:L[:B,B...]]...
//                                     C: the instruction selecting IDCODE (default 0x001)
//                                     P: what Capture-IR loads, ending in binary 01 (default 0x1)
//                                     dr: a register of L bits (1..1048576) under instruction C
//                                     whose bits B (0 first out on TDO) capture 1, all others 0;
//                                     every other instruction selects the 1-bit BYPASS
//   device = PART [field=...]         a part with its IR, IDCODE, instructions and registers, the
//                                     fields above changing them: ep4ce15 (ir=10 idcode=0x020F20DD
//                                     idcode_ir=0x006 dr=0x004:1080:409), ep4ce22 (ir=10
//                                     idcode=0x020F30DD idcode_ir=0x006 dr=0x004:732:286),
//                                     epm7128s (ir=10 idcode=0x071280DD idcode_ir=0x059), m2s010
//                                     (ir=8 idcode=0x0F8031CF idcode_ir=0x0F)
//   device = memory [idcode=X]        a memory device (8-bit instruction register)
//                                     X: 32 bits with bit 0 set (decimal or 0x hex), or none
//   trace = FILE                      one line per call, arguments and bits (appended)
//   fail_link_after = N               calls after the first N do nothing; jtag_io_error says 1
//   flip_tdo_scans = N                the first N capturing calls return inverted bits
//   remote = rbb:HOST:PORT            every TCK cycle goes to a remote-bitbang server instead of
//   remote = xvc:HOST:PORT            the built-in chain (or to an XVC 1.0 server); device
//                                     lines are then not used
//   remote_timeout = MS               how long a connect or an answer may take (default 5000)
//   tdo_stuck = 0|1                   the chain's TDO always reads this level
//   broken_chain = K                  the TDI of device K (from 0 nearest TDO) reads 0; the
//                                     last device's TDI is the cable's
//   unstable_idcode = K               device K's IDCODE comes back with a random bit flipped
//
// At most 16 devices; without a device line the default chain is used. Faults name the line.
namespace tapsmith::sim {

inline constexpr std::size_t max_devices = 16;

// The remote TAP of a `remote` line, as the network driver reads its target.
using network::default_remote_timeout_ms;
using network::parse_remote_target;
using network::RemoteProtocol;
using network::RemoteTarget;

struct SimConfig {
    std::vector<DeviceConfig> devices;  // empty: the default chain
    std::string trace_file;             // empty: no trace
    std::uint32_t fail_link_after = 0;  // 0: the link never fails
    std::uint32_t flip_tdo_scans = 0;
    RemoteTarget remote;  // protocol None: the built-in chain
    std::uint32_t remote_timeout_ms = default_remote_timeout_ms;
    ChainFaults faults;
};

// Two devices, listed from TDO: a plain device (5-bit IR, IDCODE 0x0C0FFEE1), then a memory
// device (8-bit IR, IDCODE 0x1A5E5A01).
std::vector<DeviceConfig> default_chain();

// Parses a configuration text of `key = value` lines. `source` names the text in messages and
// `folder` is where a relative trace file name is taken from. On the first faulty line returns
// false and sets `error` to "<source> line <n>: <what is wrong>".
bool parse_config(std::string_view text, const std::string& source, const std::string& folder, SimConfig& config,
                  std::string& error);

}  // namespace tapsmith::sim
