// The exported entry points of a driver library: each calls the member of the same name of the
// library's Driver. Built into every driver library; its version script exports these names.
#include "driver_exports.hpp"
#include "jtag_io/driver_library.h"

extern "C" {

#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) \
    result name parameters { return tapsmith::driver_kit::library_driver().name arguments; }
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT

}
