// CeilingDriver: a driver library in the test process that holds its work until jtag_flush and
// tells a TCK ceiling (or lacks jtag_tck_ceiling_hz), writing down every call that reaches it:
// for the tests of waits clocked as pulses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jtag_io/driver_loader.hpp"
#include "platform/library_files.hpp"

namespace tapsmith::testing {

struct CeilingDriver {
    // The calls since the last clear: "state_move 1", "scan_only 10240", "jtag_flush",
    // "ceiling" (jtag_tck_ceiling_hz); the link checks and the connection's own calls are left
    // out.
    static inline std::vector<std::string> calls;
    static inline std::uint32_t ceiling_hz = 0;

    static void clear(std::uint32_t ceiling) {
        calls.clear();
        ceiling_hz = ceiling;
    }
    static jtag_io::DriverEntryPoints table(bool with_ceiling) {
        jtag_io::DriverEntryPoints e;
        e.init_jtag_controller = [](std::uint8_t, std::uint16_t) {};
        e.jtag_driver_configuration = [](std::uint32_t) {};
        e.state_jump = [](std::uint8_t) {};
        e.state_move = [](std::uint8_t s) { calls.push_back("state_move " + std::to_string(s)); };
        e.scan_out = [](std::uint8_t, std::uint16_t count, const std::uint8_t*, std::uint8_t) {
            calls.push_back("scan_out " + std::to_string(count));
        };
        e.scan_io = [](std::uint8_t, std::uint32_t count, const std::uint8_t*, std::uint8_t*, std::uint8_t) {
            calls.push_back("scan_io " + std::to_string(count));
        };
        e.scan_only = [](std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
            calls.push_back("scan_only " + std::to_string(count) +
                            (send != nullptr || capture != nullptr ? " with data" : ""));
        };
        e.jtag_trst = [](std::uint8_t) {};
        e.jtag_speed = [](std::uint16_t) {};
        e.jtag_io_error = [] { return std::uint32_t{0}; };
        e.get_state = [] { return std::uint8_t{6}; };
        e.read_inputs = [] { return std::uint32_t{0}; };
        e.jtag_flush = [] { calls.emplace_back("jtag_flush"); };
        if (with_ceiling)
            e.jtag_tck_ceiling_hz = [] {
                calls.emplace_back("ceiling");
                return ceiling_hz;
            };
        return e;
    }
    // "cvxlink.so" with the ceiling, "cvxlink2.so" without jtag_tck_ceiling_hz (".DLL" on Windows).
    static jtag_io::FunctionTableLoader loader() {
        return jtag_io::FunctionTableLoader({
            {TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), "/drivers/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
             platform::FileVersion{0x00020000, 1}, table(true)},
            {TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"), "/drivers/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"),
             platform::FileVersion{0x00020000, 0}, table(false)},
        });
    }
};

}  // namespace tapsmith::testing
