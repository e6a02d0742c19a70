// Fuzz target: the simulated adapter's configuration parser, and a session built from what it
// accepts (without the trace file or the remote server it may name: a session never leaves the
// machine, nor waits for a connection).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim_config.hpp"
#include "sim_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::sim;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SimConfig config;
    std::string error;
    if (!parse_config(text, "fuzz.conf", "/nonexistent", config, error)) {
        // every refusal names the file: a line's fault its line, a fault of the whole chain
        // (a device number beyond it) the file alone
        if (error.rfind("fuzz.conf line ", 0) != 0 && error.rfind("fuzz.conf: ", 0) != 0) std::abort();
        return 0;
    }
    if (!error.empty() || config.devices.size() > max_devices) std::abort();
    config.trace_file.clear();
    config.remote = {};
    Session session;
    session.start(config);
    session.jtag_driver_configuration(256);
    session.state_jump(6);
    std::uint8_t send[8] = {0xA5, 0x5A, 0xFF, 0x00, 0x81, 0x42, 0x24, 0x18};
    std::uint8_t capture[8] = {};
    session.scan_io(0, 64, send, capture, 1);
    session.scan_io(1, 64, send, capture, 1);
    session.jtag_trst(1);
    session.jtag_trst(0);
    session.scan_only(16, send, capture);
    session.jtag_io_error();
    session.jtag_error_message();
    return 0;
}
