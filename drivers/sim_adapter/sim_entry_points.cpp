// The process-wide session and the folder of the file this code was loaded from.
#include "sim_entry_points.hpp"

#include <dlfcn.h>
#include <string>

namespace tapsmith::sim::entry {

namespace {

const int anchor = 0;

// The folder of the shared library (or, linked in, the executable) that holds this code.
std::string own_folder() {
    Dl_info info{};
    if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

}  // namespace

Session& session() {
    static Session instance;
    return instance;
}

void init_jtag_controller(std::uint8_t port, std::uint16_t speed_code) {
    session().init(port, speed_code, own_folder());
}
void jtag_driver_configuration(std::uint32_t flags) { session().configure(flags); }
void state_jump(std::uint8_t state) { session().state_jump(state); }
void state_move(std::uint8_t state) { session().state_move(state); }
void scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    session().scan_only(count, send, capture);
}
void scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    session().scan_out(kind, count, send, state);
}
void scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
             std::uint8_t state) {
    session().scan_io(kind, count, send, capture, state);
}
void jtag_trst(std::uint8_t level) { session().trst(level); }
std::uint32_t jtag_io_error() { return session().io_error(); }
void jtag_speed(std::uint16_t speed_code) { session().speed(speed_code); }
std::uint8_t get_state() { return session().get_state(); }
std::uint32_t read_inputs() { return session().read_inputs(); }
const char* jtag_error_message() { return session().error_message(); }

}  // namespace tapsmith::sim::entry
