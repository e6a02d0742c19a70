// The FTDI driver in the test process with the MPSSE engine behind its seam.
#pragma once

#include "engines/driver_fixture.hpp"
#include "ftdi_driver.hpp"
#include "mpsse_engine.hpp"

namespace tapsmith::ftdi::testing {

using namespace tapsmith::testing::driver_test_words;

class EngineFixture : public tapsmith::testing::DriverFixture<FtdiDriver, EngineUsb, EngineOptions> {
protected:
    EngineFixture() : DriverFixture("TAPSMITH_FTDI", "ftdi.conf", 1) {}
};

}  // namespace tapsmith::ftdi::testing
