// The in-process driver table of the simulated adapter.
#include "sim_in_process.hpp"

#include "sim_entry_points.hpp"

namespace tapsmith::sim {

jtag_io::DriverEntryPoints in_process_entry_points() {
    jtag_io::DriverEntryPoints e;
    e.init_jtag_controller = entry::init_jtag_controller;
    e.state_move = entry::state_move;
    e.state_jump = entry::state_jump;
    e.scan_out = entry::scan_out;
    e.scan_io = entry::scan_io;
    e.scan_only = entry::scan_only;
    e.jtag_trst = entry::jtag_trst;
    e.jtag_speed = entry::jtag_speed;
    e.jtag_io_error = entry::jtag_io_error;
    e.get_state = entry::get_state;
    e.read_inputs = entry::read_inputs;
    e.jtag_driver_configuration = entry::jtag_driver_configuration;
    e.jtag_error_message = entry::jtag_error_message;
    return e;
}

jtag_io::FunctionTableLoader in_process_loader() {
    const auto entry_points = in_process_entry_points();
    return jtag_io::FunctionTableLoader({
        {"cvxlink.so", "in-process/cvxlink.so", platform::FileVersion{0x00020000, 0x00000001}, entry_points},
        {"cvxlink2.so", "in-process/cvxlink2.so", platform::FileVersion{0x00020000, 0x00000000}, entry_points},
    });
}

}  // namespace tapsmith::sim
