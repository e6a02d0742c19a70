// A kit driver living in the process, as the table of entry points an in-process driver loader
// hands out (tests).
#pragma once

#include "driver_exports.hpp"
#include "jtag_io/driver_loader.hpp"

namespace tapsmith::driver_kit {

// Every entry point over the EntryPoints (a Driver, say) that `instance` returns.
template <auto instance>
jtag_io::DriverEntryPoints in_process_entry_points() {
    jtag_io::DriverEntryPoints e;
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) e.name = &EntryPointsOf<instance>::name;
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
    return e;
}

}  // namespace tapsmith::driver_kit
