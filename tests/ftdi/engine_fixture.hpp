// The FTDI driver in the test process with the MPSSE engine behind its seam.
#pragma once

#include "engines/driver_fixture.hpp"
#include "ftdi_driver.hpp"
#include "mpsse_engine.hpp"

namespace tapsmith::ftdi::testing {

using tapsmith::testing::Bits;
using tapsmith::testing::bits_of;
using tapsmith::testing::idle_code;
using tapsmith::testing::reset_code;
using tapsmith::testing::scan_dr;
using tapsmith::testing::scan_ir;
using tapsmith::testing::value_of;

class EngineFixture : public tapsmith::testing::DriverFixture<FtdiDriver, EngineUsb, EngineOptions> {
protected:
    EngineFixture() : DriverFixture("TAPSMITH_FTDI", "ftdi.conf", 1) {}
};

}  // namespace tapsmith::ftdi::testing
