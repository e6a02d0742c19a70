// The entry points of a driver library built on the kit, forwarded to its one Driver.
#pragma once

#include <stdint.h>

#include "driver.hpp"

namespace tapsmith::driver_kit {

// The Driver that a library's exported entry points act on, defined once by each driver (the
// driver interface carries no handle, so a library holds its adapter for as long as it is
// loaded). The kit's exports.cpp, built into every driver library, calls it.
Driver& library_driver();

// Every entry point as a plain function over the Driver that `instance` returns, for tables
// that point at a driver living in the process (tests).
template <Driver& (*instance)()>
struct EntryPointsOf {
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) \
    static result name parameters {                                   \
        Driver& driver = instance();                                  \
        driver.entry_point_called(#name);                             \
        return driver.name arguments;                                 \
    }
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
};

}  // namespace tapsmith::driver_kit
