// A CMSIS-DAP probe's command processor with the simulated chain on its JTAG pins: what
// tapsmith-sim-server serves on its CMSIS-DAP TCP port, and what the CMSIS-DAP driver's tests
// put behind the USB bulk and HID seams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim_chain.hpp"
#include "update_recorder.hpp"

namespace tapsmith::sim {

// What the probe says of itself, and the faults it shows on purpose.
struct DapProbeOptions {
    std::uint16_t packet_size = 1024;
    std::uint8_t packet_count = 4;
    std::uint8_t capabilities = 0x03;  // SWD and JTAG
    std::string product = "Tapsmith simulated CMSIS-DAP";
    std::string serial = "SIM0001";
    // Commands answered 0xFF, as a probe answers the commands it does not know.
    std::vector<std::uint8_t> unknown_commands;
    // After this many DAP_JTAG_Sequence commands (0: never), every further one fails: answered
    // DAP_ERROR ("error"), one byte short ("short") or with a wrong command byte ("garbled").
    std::uint32_t fault_after_sequences = 0;
    std::string fault;
};

// What the processor saw, for tests and the benchmark.
struct DapCounters {
    std::uint64_t requests = 0;
    std::uint64_t jtag_packets = 0;  // DAP_JTAG_Sequence commands
    std::uint64_t sequences = 0;
    std::uint64_t capturing_sequences = 0;
    std::uint64_t cycles = 0;
    std::uint64_t request_bytes = 0;
    std::uint32_t clock_hz = 0;       // the last DAP_SWJ_Clock
    std::uint8_t connected_port = 0;  // DAP_Connect's port while connected, 0 else
    std::uint64_t disconnects = 0;
};

class DapProcessor {
public:
    // The chain (empty: the default chain) with `faults`; the recording to `record` (not owned;
    // null: none).
    DapProcessor(const std::vector<DeviceConfig>& devices, const ChainFaults& faults, std::FILE* record,
                 DapProbeOptions options = {});

    // Executes the command of `request` (`size` bytes) and writes its answer to `answer`. False
    // when the request breaks the protocol beyond answering (longer than the packet size, empty,
    // a sequence cut short), with problem() saying how.
    bool execute(const std::uint8_t* request, std::size_t size, std::vector<std::uint8_t>& answer);

    // The recording's end (an idle stay not yet left is written).
    void finish() { recorder_.finish(); }

    const DapProbeOptions& options() const { return options_; }
    const DapCounters& counters() const { return counters_; }
    const std::string& problem() const { return problem_; }
    const Chain& chain() const { return chain_; }

private:
    bool jtag_sequence(const std::uint8_t* request, std::size_t size, std::vector<std::uint8_t>& answer);
    void info(std::uint8_t id, std::vector<std::uint8_t>& answer) const;
    bool refuse(const std::string& why);

    DapProbeOptions options_;
    Chain chain_;
    UpdateRecorder recorder_;
    DapCounters counters_;
    std::string problem_;
    bool trst_active_ = false;
};

}  // namespace tapsmith::sim
