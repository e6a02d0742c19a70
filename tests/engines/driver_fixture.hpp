// A USB driver in the test process with its engine behind its seam: what the tests of the FTDI,
// USB-Blaster and CMSIS-DAP drivers share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "driver_over_engine.hpp"
#include "jtag_io/jtag_vocabulary.h"
#include "support/bit_vectors.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {

// The words of the drivers' tests, for a using-directive in each driver's test namespace.
namespace driver_test_words {

using testing::Bits;
using testing::bits_of;
using testing::value_of;
// Adapter state codes and scan kinds of driver_library.h.
inline constexpr std::uint8_t reset_code = jtag_vocabulary::adapter_tlr;
inline constexpr std::uint8_t idle_code = jtag_vocabulary::adapter_rti;
inline constexpr std::uint8_t scan_ir = jtag_vocabulary::code_of(jtag_vocabulary::ScanKind::Instruction);
inline constexpr std::uint8_t scan_dr = jtag_vocabulary::code_of(jtag_vocabulary::ScanKind::Data);
// The default chain's IDCODEs, nearest TDO first, and its IR length.
inline constexpr std::uint64_t default_idcodes = 0x1A5E5A01'0C0FFEE1u;
inline constexpr std::uint32_t default_ir_bits = 13;

}  // namespace driver_test_words

// `Driver` over an `Engine` made afresh from `options` for each connection. The driver finds no
// configuration file but the test's own, empty until the test writes it.
template <class Driver, class Engine, class Options>
class DriverFixture : public ::testing::Test, public DriverOverEngine<Driver, Engine, Options> {
protected:
    // `config_variable` names the driver's configuration file, `config_file` is its name; each
    // connection asks for `speed_code` unless told otherwise.
    DriverFixture(const char* config_variable, const char* config_file, std::uint16_t speed_code)
        : config(config_variable, folder.write(config_file, "")), speed_code_(speed_code) {}

    void connect(std::uint8_t port = 0) { driver.init_jtag_controller(port, speed_code_); }
    void connect(std::uint8_t port, std::uint16_t speed_code) { driver.init_jtag_controller(port, speed_code); }
    // The engine of the last connection.
    Engine& engine() { return *engine_; }
    std::string message() { return driver.jtag_error_message(); }
    // A data scan from Run-Test/Idle back to it, its captured bits.
    std::uint64_t dr(std::uint32_t count, std::uint64_t send) {
        using namespace driver_test_words;
        Bits out = bits_of(send, count);
        Bits in(out.size(), 0);
        driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
        return value_of(in, count);
    }
    // BYPASS into every device of the default chain.
    void bypass_all() {
        using namespace driver_test_words;
        Bits ir = bits_of(0x1fff, default_ir_bits);
        driver.scan_out(scan_ir, default_ir_bits, ir.data(), idle_code);
    }

    using DriverOverEngine<Driver, Engine, Options>::options;
    using DriverOverEngine<Driver, Engine, Options>::engine_;
    using DriverOverEngine<Driver, Engine, Options>::driver;

    ScratchFolder folder;
    ScopedEnv config;

private:
    std::uint16_t speed_code_;
};

}  // namespace tapsmith::testing
