// TracingDriver: the simulated adapter's trace, a decorator that forwards every entry point to
// the session it wraps and writes one line a call with its arguments, bits and result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

#include "driver.hpp"
#include "sim_session.hpp"

namespace tapsmith::sim {

// The trace is the file that the session's configuration names (`trace = FILE`), opened for
// appending at each init_jtag_controller (so that the connections of one run, and of several
// runs, follow each other) and closed by jtag_unload. Lines of calls made while no trace is open
// (a few at most) are held back and written first into the next connection's trace. Every call
// reaches the session unchanged, so the session behaves the same with or without its trace.
//
// A decorator over the kit's entry-point interface: the exports act on it as on any driver, and
// it hands every call on to the session, which is the Driver.
class TracingDriver final : public driver_kit::EntryPoints {
public:
    explicit TracingDriver(Session& session);
    ~TracingDriver() override;

    // One member per entry point, from the kit's list: a new entry point that is not traced
    // (and forwarded) does not link, rather than reach the unused walker.
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) result name parameters override;
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
    void entry_point_called(std::string_view name) override { session_.entry_point_called(name); }

private:
    void line(const std::string& text);
    // " ignored" after a call that the session did not carry out (its link down).
    std::string ignored() const;
    // After a call's cycles: tells the trace when they lost the link.
    void note_lost();
    void close();

    Session& session_;
    std::FILE* file_ = nullptr;
    std::vector<std::string> early_lines_;
};

// The bits of a vector as a hexadecimal number, the first bit shifted being its lowest bit
// (the way SVF writes TDI and TDO); "none" for a null vector.
std::string bits_to_hex(std::uint32_t count, const std::uint8_t* bits);

}  // namespace tapsmith::sim
