// What every engine that stands in for a USB adapter shares: the settings every engine takes,
// the target on its JTAG pins (the simulated chain of drivers/sim_adapter with
// tapsmith-sim-server's recording of Updates), and the settings file of a test build of a
// driver library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim_chain.hpp"
#include "update_recorder.hpp"

namespace tapsmith::testing {

// What every engine takes: the chain, the recording, when its cable is pulled, whether it
// answers at all and whether it can be claimed.
struct EngineBasics {
    // The chain (empty: the simulated adapter's default chain) and the recording (none: "").
    std::vector<sim::DeviceConfig> chain;
    std::string record_file;
    // Writes after the first N fail as a pulled cable does; 0: never.
    std::uint64_t unplug_after_writes = 0;
    // The adapter takes what is written and never sends anything back.
    bool silent = false;
    // Opening the adapter fails as it does for one that another driver holds.
    bool busy = false;
};

class SimulatedTarget {
public:
    SimulatedTarget() = default;
    ~SimulatedTarget() { close(); }
    SimulatedTarget(const SimulatedTarget&) = delete;
    SimulatedTarget& operator=(const SimulatedTarget&) = delete;

    // A fresh chain in Test-Logic-Reset, its Updates appended to the recording.
    void open(const EngineBasics& basics);
    // Writes the end of the recording; nothing is on the pins then.
    void close();
    bool is_open() const { return chain_ != nullptr; }

    // One rising TCK edge; the TDO of the cycle (driven before the edge).
    bool clock(bool tms, bool tdi);
    // TDO as the chain drives it now, before the next rising edge.
    bool tdo() const { return chain_->tdo(); }
    void set_trst(bool active);
    const sim::Chain* chain() const { return chain_.get(); }

private:
    std::unique_ptr<sim::Chain> chain_;
    std::FILE* record_ = nullptr;
    std::unique_ptr<sim::UpdateRecorder> recorder_;
};

// Reads the engine settings of a test build of a driver library from the file that
// `env_name` names, `key = value` lines:
//   chain = FILE               the chain's device lines, in the simulated adapter's format
//   record = FILE              the recording of Updates, as tapsmith-sim-server writes it
//   unplug_after_writes = N    the cable is pulled after N writes
// and hands any other key to `extra` ("" when it takes it, else what is wrong). No file named:
// the defaults. False with `problem` set when the file or a line is at fault.
using ExtraSetting = std::function<std::string(std::string_view key, std::string_view value)>;
bool read_engine_settings(const char* env_name, EngineBasics& basics, const ExtraSetting& extra, std::string& problem);

}  // namespace tapsmith::testing
