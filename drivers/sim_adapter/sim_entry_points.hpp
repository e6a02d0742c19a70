// The simulated adapter's entry points over one process-wide session: the functions that both
// the shared libraries export and the in-process driver table points at.
#pragma once

#include <cstdint>

#include "sim_session.hpp"

namespace tapsmith::sim::entry {

// The session behind the functions below (the driver interface carries no handle, so a driver
// library holds its adapter for the whole time it is loaded).
Session& session();

void init_jtag_controller(std::uint8_t port, std::uint16_t speed_code);
void jtag_driver_configuration(std::uint32_t flags);
void state_jump(std::uint8_t state);
void state_move(std::uint8_t state);
void scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture);
void scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state);
void scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
             std::uint8_t state);
void jtag_trst(std::uint8_t level);
std::uint32_t jtag_io_error();
void jtag_speed(std::uint16_t speed_code);
std::uint8_t get_state();
std::uint32_t read_inputs();
const char* jtag_error_message();

}  // namespace tapsmith::sim::entry
