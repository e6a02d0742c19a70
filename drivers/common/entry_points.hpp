// EntryPoints: the driver interface's entry points as one abstract C++ interface, generated from
// entry_points.def, for what a library's exported functions act on: the kit's Driver, or a
// decorator around one (the simulated adapter's trace).
#pragma once

#include <cstdint>
#include <stdint.h>
#include <string_view>

#include "jtag_io/driver_library.h"

namespace tapsmith::driver_kit {

class EntryPoints {
public:
    virtual ~EntryPoints() = default;

    // One member per entry point, with its name, arguments and result.
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) virtual result name parameters = 0;
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT

    // Called by the exported entry points before each entry point, with its name. An object that
    // hands its calls on to another hands this on too.
    virtual void entry_point_called(std::string_view name) = 0;
};

}  // namespace tapsmith::driver_kit
