// The in-process driver table of the simulated adapter.
#include "sim_in_process.hpp"

#include "in_process_entry_points.hpp"
#include "platform/library_files.hpp"
#include "sim_entry_points.hpp"

namespace tapsmith::sim {

jtag_io::DriverEntryPoints in_process_entry_points() {
    return driver_kit::in_process_entry_points<&driver_kit::library_driver>();
}

jtag_io::FunctionTableLoader in_process_loader() {
    const auto entry_points = in_process_entry_points();
    return jtag_io::FunctionTableLoader({
        {TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), "in-process/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
         platform::FileVersion{0x00020000, 0x00000001}, entry_points},
        {TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"), "in-process/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"),
         platform::FileVersion{0x00020000, 0x00000000}, entry_points},
    });
}

}  // namespace tapsmith::sim
