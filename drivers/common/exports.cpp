// The exported entry points of a driver library: each tells the library's driver which entry
// point is called, then calls its member of the same name. Built into every driver library; its
// version script exports these names.
#include "driver_exports.hpp"
#include "jtag_io/driver_library.h"

extern "C" {

#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing)                  \
    result name parameters {                                                                \
        tapsmith::driver_kit::EntryPoints& driver = tapsmith::driver_kit::library_driver(); \
        driver.entry_point_called(#name);                                                   \
        return driver.name arguments;                                                       \
    }
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
}
