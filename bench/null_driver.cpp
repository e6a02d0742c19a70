// A driver library that does next to nothing: the link never fails, TDO is wired to TDI, and
// every other entry point returns at once. Benchmarks load it as cvxlink.so to measure the
// player without an adapter's bit work; the loop-back lets verifies whose TDO equals TDI pass.
#include <cstdint>
#include <cstring>

#include "jtag_io/driver_library.h"

namespace {

#define TAPSMITH_NULL_NOTE_JSON "{\"type\":\"tapsmith-bench\",\"name\":\"cvxlink\",\"version\":\"2.0.0.1\"}"

// The version note the adapter reads before it accepts a library: an ELF note (name and
// description sizes, type, then the name and the description, each padded to four bytes) in a
// section whose name starts with .note.
struct PackageNote {
    std::uint32_t name_size;
    std::uint32_t description_size;
    std::uint32_t type;
    char name[4];
    char description[(sizeof TAPSMITH_NULL_NOTE_JSON + 3) / 4 * 4];
};

[[gnu::used, gnu::section(".note.package"), gnu::aligned(4)]] const PackageNote package_note = {
    4, sizeof(PackageNote::description), 0xcafe1a7e, "FDO", TAPSMITH_NULL_NOTE_JSON};

// TDO equals TDI: the count bits of send into capture, the other bits of its last byte kept.
void loop_back(std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture) {
    if (send == nullptr || capture == nullptr) return;
    const std::uint32_t whole = count / 8;
    std::memcpy(capture, send, whole);
    if (const std::uint32_t rest = count % 8; rest != 0) {
        const auto keep = static_cast<std::uint8_t>(0xFFu << rest);
        capture[whole] = static_cast<std::uint8_t>((capture[whole] & keep) | (send[whole] & ~keep));
    }
}

}  // namespace

extern "C" {

void init_jtag_controller(uint8_t, uint16_t) {}
void jtag_driver_configuration(uint32_t) {}
void state_jump(uint8_t) {}
void state_move(uint8_t) {}
void scan_only(uint16_t count, const uint8_t* send, uint8_t* capture) { loop_back(count, send, capture); }
void scan_out(uint8_t, uint16_t, const uint8_t*, uint8_t) {}
void scan_io(uint8_t, uint32_t count, const uint8_t* send, uint8_t* capture, uint8_t) {
    loop_back(count, send, capture);
}
void jtag_trst(uint8_t) {}
uint32_t jtag_io_error(void) { return 0; }
void jtag_speed(uint16_t) {}
uint8_t get_state(void) { return 1; }
uint32_t read_inputs(void) { return 0; }
const char* jtag_error_message(void) { return nullptr; }

}
