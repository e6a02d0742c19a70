// The simulated adapter inside the test process: the same entry points as the shared libraries,
// as a driver table for the adapter's in-process loader.
#pragma once

#include "jtag_io/driver_loader.hpp"

namespace tapsmith::sim {

// Every entry point of the simulated adapter, over the process-wide session.
jtag_io::DriverEntryPoints in_process_entry_points();

// A loader that answers "cvxlink.so" (version 2.0.0.1) and "cvxlink2.so" (2.0.0.0) with the
// in-process simulated adapter; the path it gives is "in-process/<file name>". The
// configuration is read as the shared library reads it (TAPSMITH_SIM, else sim-adapter.conf in
// the user's or the system's configuration folder or beside the executable, else the default
// chain).
jtag_io::FunctionTableLoader in_process_loader();

}  // namespace tapsmith::sim
