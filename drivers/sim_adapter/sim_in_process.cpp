// The in-process driver table of the simulated adapter.
#include "sim_in_process.hpp"

#include "in_process_entry_points.hpp"
#include "sim_entry_points.hpp"

namespace tapsmith::sim {

jtag_io::DriverEntryPoints in_process_entry_points() {
    return driver_kit::in_process_entry_points<&driver_kit::library_driver>();
}

jtag_io::FunctionTableLoader in_process_loader() {
    const auto entry_points = in_process_entry_points();
    return jtag_io::FunctionTableLoader({
        {"cvxlink.so", "in-process/cvxlink.so", platform::FileVersion{0x00020000, 0x00000001}, entry_points},
        {"cvxlink2.so", "in-process/cvxlink2.so", platform::FileVersion{0x00020000, 0x00000000}, entry_points},
    });
}

}  // namespace tapsmith::sim
