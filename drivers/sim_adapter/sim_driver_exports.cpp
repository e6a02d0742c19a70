// The exported entry points of cvxlink.so and cvxlink2.so, and the version note in the file.
//
// Compile definitions make the libraries and the test fixtures from this one source:
//   TAPSMITH_SIM_VERSION="2.0.0.1"  the file version in the package-metadata note (no note without it)
//   TAPSMITH_SIM_OMIT_SCAN_IO       leave scan_io out
//   TAPSMITH_SIM_NO_ENTRY_POINTS    export no entry point at all
#include <cstdint>

#include "jtag_io/driver_library.h"
#include "sim_entry_points.hpp"

#ifdef TAPSMITH_SIM_VERSION
namespace {

#define TAPSMITH_SIM_NOTE_JSON "{\"type\":\"tapsmith-sim\",\"name\":\"cvxlink\",\"version\":\"" TAPSMITH_SIM_VERSION "\"}"

// An ELF note: name and description sizes, type, then the name and the description, each
// padded to four bytes. The section name starting with .note makes it a note section.
struct PackageNote {
    std::uint32_t name_size;
    std::uint32_t description_size;
    std::uint32_t type;
    char name[4];
    char description[(sizeof TAPSMITH_SIM_NOTE_JSON + 3) / 4 * 4];
};

[[gnu::used, gnu::section(".note.package"), gnu::aligned(4)]] const PackageNote package_note = {
    4, sizeof(PackageNote::description), 0xcafe1a7e, "FDO", TAPSMITH_SIM_NOTE_JSON};

}  // namespace
#endif

#ifndef TAPSMITH_SIM_NO_ENTRY_POINTS
extern "C" {

void init_jtag_controller(uint8_t port, uint16_t speed_code) {
    tapsmith::sim::entry::init_jtag_controller(port, speed_code);
}
void jtag_driver_configuration(uint32_t flags) { tapsmith::sim::entry::jtag_driver_configuration(flags); }
void state_jump(uint8_t state) { tapsmith::sim::entry::state_jump(state); }
void state_move(uint8_t state) { tapsmith::sim::entry::state_move(state); }
void scan_only(uint16_t count, const uint8_t* send, uint8_t* capture) {
    tapsmith::sim::entry::scan_only(count, send, capture);
}
void scan_out(uint8_t kind, uint16_t count, const uint8_t* send, uint8_t state) {
    tapsmith::sim::entry::scan_out(kind, count, send, state);
}
#ifndef TAPSMITH_SIM_OMIT_SCAN_IO
void scan_io(uint8_t kind, uint32_t count, const uint8_t* send, uint8_t* capture, uint8_t state) {
    tapsmith::sim::entry::scan_io(kind, count, send, capture, state);
}
#endif
void jtag_trst(uint8_t level) { tapsmith::sim::entry::jtag_trst(level); }
uint32_t jtag_io_error(void) { return tapsmith::sim::entry::jtag_io_error(); }
void jtag_speed(uint16_t speed_code) { tapsmith::sim::entry::jtag_speed(speed_code); }
uint8_t get_state(void) { return tapsmith::sim::entry::get_state(); }
uint32_t read_inputs(void) { return tapsmith::sim::entry::read_inputs(); }
const char* jtag_error_message(void) { return tapsmith::sim::entry::jtag_error_message(); }

}
#endif
