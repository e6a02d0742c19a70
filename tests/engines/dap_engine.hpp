// A CMSIS-DAP probe on a stand-in USB bus: the simulation server's command processor with the
// simulated chain, behind the driver's DapUsb seam as a v2 (bulk) or v1 (HID) interface. What
// the CMSIS-DAP driver's tests, the test build of tapsmith-cmsis-dap.so and the benchmark use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dap_processor.hpp"
#include "dap_transport.hpp"
#include "simulated_target.hpp"

namespace tapsmith::cmsis_dap::testing {

// What the transports saw, over every connection of one engine.
struct EngineCounters {
    std::uint64_t writes = 0;         // requests handed to the probe
    std::uint64_t reads = 0;          // answers taken back
    std::uint64_t max_in_flight = 0;  // the most requests sent and not answered at once
    std::uint64_t opened_bulk = 0;
    std::uint64_t opened_hid = 0;
    std::uint64_t closes = 0;
    std::size_t last_opened = 0;  // the list entry opened last
    sim::DapCounters probe;       // the processor's, of the last connection
};

// Shared between the engine, its transports and the test: it outlives the driver's connection.
struct EngineState {
    EngineCounters counters;
    std::string complaint;  // how the driver misused the probe; empty while it did not
};

// With what every engine takes (the chain, the recording, the requests after which the probe is
// pulled, a probe that never answers, one that another driver holds).
struct EngineOptions : tapsmith::testing::EngineBasics {
    // The devices on the bus; open() of any of them reaches the processor.
    std::vector<ProbeInfo> probes = {{0xc251, 0xf001, 1, 4, "1-4.2", "LPC-Link2 CMSIS-DAP", "SIM0001", true, true}};
    sim::DapProbeOptions probe;
    std::shared_ptr<EngineState> state = std::make_shared<EngineState>();
};

class EngineUsb final : public DapUsb {
public:
    explicit EngineUsb(EngineOptions options) : options_(std::move(options)) {}

    bool list(std::vector<ProbeInfo>& found, std::string& problem) override;
    std::unique_ptr<DapTransport> open(std::size_t index, bool bulk, std::string& problem) override;

private:
    EngineOptions options_;
};

}  // namespace tapsmith::cmsis_dap::testing
