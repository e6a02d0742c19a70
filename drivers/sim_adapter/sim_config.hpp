// The simulated adapter's configuration: the chain description and the test switches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_chain.hpp"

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
