// The entry points of a driver library built on the kit, forwarded to its one Driver.
#pragma once

#include <stdint.h>

#include "driver.hpp"

namespace tapsmith::driver_kit {

// What a library's exported entry points act on: its Driver, or a decorator around it; defined
// once by each driver (the driver interface carries no handle, so a library holds its adapter
// for as long as it is loaded). The kit's exports.cpp, built into every driver library, calls it.
EntryPoints& library_driver();

// Every entry point as a plain function over the EntryPoints (a Driver, say) that `instance`
// returns, for tables that point at a driver living in the process (tests).
template <auto instance>
struct EntryPointsOf {
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) \
    static result name parameters {                                        \
        EntryPoints& driver = instance();                                  \
        driver.entry_point_called(#name);                                  \
        return driver.name arguments;                                      \
    }
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
};

}  // namespace tapsmith::driver_kit
