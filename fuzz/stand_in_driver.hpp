// StandIn: a driver library for the player fuzz targets, in the process: it returns zeros, ones,
// noise or TDI looped back as TDO, counts the pulses it was given, may lose the link, and
// aborts the process on a call that breaks the driver interface.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "jtag_io/driver_loader.hpp"
#include "platform/file_version.hpp"

namespace tapsmith::fuzzing {

// What the driver interface promises the library: no data piece above 10240 bits, no header or
// trailer above 8000. A call that breaks it is a fault of the caller.
inline constexpr std::uint32_t max_call_bits = 10240;

// The hosts of the fuzz targets press Abort at the first poll after the stand-in was given this
// many pulses: a file of long sound waits is only long, and waits and pulse trains poll.
inline constexpr std::uint64_t pulse_budget = 500'000'000;

enum class Tdo : std::uint8_t { Zeros, Ones, Noise, Loopback };

// The stand-in driver library. Its entry points are plain C functions, so what they share lives
// in this one object of the fuzz process.
struct StandIn {
    Tdo tdo = Tdo::Zeros;
    std::uint64_t noise = 1;
    std::uint32_t calls = 0;       // since the last init_jtag_controller
    std::uint64_t pulses = 0;      // bits clocked for this input
    std::uint32_t fail_after = 0;  // 0: the link never fails
    bool initialised = false;
    bool link_up() const { return initialised && (fail_after == 0 || calls <= fail_after); }
    std::uint8_t next_noise() {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        return static_cast<std::uint8_t>(noise);
    }
    void capture(std::uint32_t count, const std::uint8_t* send, std::uint8_t* out) {
        if (count > max_call_bits) std::abort();
        ++calls;
        pulses += count;
        if (out == nullptr) return;
        const std::uint32_t whole = count / 8;
        for (std::uint32_t i = 0; i < whole; ++i) {
            switch (tdo) {
            case Tdo::Zeros: out[i] = 0; break;
            case Tdo::Ones: out[i] = 0xFF; break;
            case Tdo::Noise: out[i] = next_noise(); break;
            case Tdo::Loopback: out[i] = send != nullptr ? send[i] : 0; break;
            }
        }
        // the bits of the last byte beyond count stay as they were
        if (const std::uint32_t rest = count % 8; rest != 0) {
            const auto keep = static_cast<std::uint8_t>(0xFFu << rest);
            const std::uint8_t bits = tdo == Tdo::Ones                          ? 0xFF
                                      : tdo == Tdo::Noise                       ? next_noise()
                                      : tdo == Tdo::Loopback && send != nullptr ? send[whole]
                                                                                : 0;
            out[whole] = static_cast<std::uint8_t>((out[whole] & keep) | (bits & ~keep));
        }
    }
};

inline StandIn stand_in;

// The entry points, each with its own name so that none stands for the declarations of
// driver_library.h.
inline void stand_in_init_jtag_controller(std::uint8_t, std::uint16_t) {
    stand_in.initialised = true;
    stand_in.calls = 1;
}
inline void stand_in_jtag_driver_configuration(std::uint32_t) { ++stand_in.calls; }
inline void stand_in_state_jump(std::uint8_t state) {
    if (state > 6) std::abort();
    ++stand_in.calls;
}
inline void stand_in_state_move(std::uint8_t state) {
    if (state > 6) std::abort();
    ++stand_in.calls;
}
inline void stand_in_scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    stand_in.capture(count, send, capture);
}
inline void stand_in_scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    if (kind > 2 || state > 6) std::abort();
    stand_in.capture(count, send, nullptr);
}
inline void stand_in_scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                             std::uint8_t state) {
    if (kind > 2 || state > 6) std::abort();
    stand_in.capture(count, send, capture);
}
inline void stand_in_jtag_trst(std::uint8_t) { ++stand_in.calls; }
inline void stand_in_jtag_speed(std::uint16_t) {}
inline std::uint8_t stand_in_get_state() { return 6; }
inline std::uint32_t stand_in_read_inputs() { return 0; }
inline std::uint32_t stand_in_jtag_io_error() {
    ++stand_in.calls;
    return stand_in.link_up() ? 0 : 1;
}
inline const char* stand_in_jtag_error_message() { return "stand-in: the link is gone"; }

inline jtag_io::FunctionTableLoader stand_in_loader() {
    jtag_io::DriverEntryPoints e;
    e.init_jtag_controller = stand_in_init_jtag_controller;
    e.state_move = stand_in_state_move;
    e.state_jump = stand_in_state_jump;
    e.scan_out = stand_in_scan_out;
    e.scan_io = stand_in_scan_io;
    e.scan_only = stand_in_scan_only;
    e.jtag_trst = stand_in_jtag_trst;
    e.jtag_speed = stand_in_jtag_speed;
    e.jtag_io_error = stand_in_jtag_io_error;
    e.get_state = stand_in_get_state;
    e.read_inputs = stand_in_read_inputs;
    e.jtag_driver_configuration = stand_in_jtag_driver_configuration;
    e.jtag_error_message = stand_in_jtag_error_message;
    return jtag_io::FunctionTableLoader({
        {"cvxlink.so", "stand-in/cvxlink.so", platform::FileVersion{0x00020000, 0x00000001}, e},
        {"cvxlink2.so", "stand-in/cvxlink2.so", platform::FileVersion{0x00020000, 0x00000000}, e},
    });
}

}  // namespace tapsmith::fuzzing
