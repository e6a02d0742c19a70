// The simulated adapter's configuration: the chain description and the test switches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_chain.hpp"

// The configuration file: one `key = value` a line; blank lines and lines starting with '#'
// are skipped.
//
//   device = plain ir=N [idcode=X]    a device of the chain, listed from TDO; N is 2..32
//   device = memory [idcode=X]        a memory device (8-bit instruction register)
//                                     X: 32 bits with bit 0 set (decimal or 0x hex), or none
//   trace = FILE                      one line per call, arguments and bits (appended)
//   fail_link_after = N               calls after the first N do nothing; jtag_io_error says 1
//   flip_tdo_scans = N                the first N capturing calls return inverted bits
//
// At most 16 devices; without a device line the default chain is used. Faults name the line.
namespace tapsmith::sim {

inline constexpr std::size_t max_devices = 16;

struct SimConfig {
    std::vector<DeviceConfig> devices;  // empty: the default chain
    std::string trace_file;             // empty: no trace
    std::uint32_t fail_link_after = 0;  // 0: the link never fails
    std::uint32_t flip_tdo_scans = 0;
};

// Two devices, listed from TDO: a plain device (5-bit IR, IDCODE 0x0C0FFEE1), then a memory
// device (8-bit IR, IDCODE 0x1A5E5A01).
std::vector<DeviceConfig> default_chain();

// Parses a configuration text of `key = value` lines. `source` names the text in messages and
// `folder` is where a relative trace file name is taken from. On the first faulty line returns
// false and sets `error` to "<source> line <n>: <what is wrong>".
bool parse_config(std::string_view text, const std::string& source, const std::string& folder,
                  SimConfig& config, std::string& error);

}  // namespace tapsmith::sim
