// The CMSIS-DAP driver in the test process with the stand-in probe behind its USB seam.
#pragma once

#include <string>

#include "cmsis_dap_driver.hpp"
#include "dap_engine.hpp"
#include "engines/driver_fixture.hpp"

namespace tapsmith::cmsis_dap::testing {

using namespace tapsmith::testing::driver_test_words;

class EngineFixture : public tapsmith::testing::DriverFixture<CmsisDapDriver, EngineUsb, EngineOptions> {
protected:
    EngineFixture() : DriverFixture("TAPSMITH_CMSIS_DAP", "cmsis-dap.conf", 1) {}
    // What the probe saw over every connection, and how the driver misused it.
    const EngineCounters& counters() const { return options.state->counters; }
    const std::string& complaint() const { return options.state->complaint; }
};

}  // namespace tapsmith::cmsis_dap::testing
