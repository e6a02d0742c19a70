// The CMSIS-DAP driver in the test process with the stand-in probe behind its USB seam.
#pragma once

#include <string>

#include "cmsis_dap_driver.hpp"
#include "dap_engine.hpp"
#include "engines/driver_fixture.hpp"

namespace tapsmith::cmsis_dap::testing {

using tapsmith::testing::Bits;
using tapsmith::testing::bits_of;
using tapsmith::testing::default_idcodes;
using tapsmith::testing::default_ir_bits;
using tapsmith::testing::idle_code;
using tapsmith::testing::reset_code;
using tapsmith::testing::scan_dr;
using tapsmith::testing::scan_ir;
using tapsmith::testing::value_of;

class EngineFixture : public tapsmith::testing::DriverFixture<CmsisDapDriver, EngineUsb, EngineOptions> {
protected:
    EngineFixture() : DriverFixture("TAPSMITH_CMSIS_DAP", "cmsis-dap.conf", 1) {}
    // What the probe saw over every connection, and how the driver misused it.
    const EngineCounters& counters() const { return options.state->counters; }
    const std::string& complaint() const { return options.state->complaint; }
};

}  // namespace tapsmith::cmsis_dap::testing
