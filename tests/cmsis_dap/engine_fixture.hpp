// The CMSIS-DAP driver in the test process with the stand-in probe behind its USB seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmsis_dap_driver.hpp"
#include "dap_engine.hpp"
#include "support/sim_environment.hpp"
#include "support/bit_vectors.hpp"

namespace tapsmith::cmsis_dap::testing {

using tapsmith::testing::Bits;
using tapsmith::testing::bits_of;
using tapsmith::testing::value_of;

// Adapter state codes and scan kinds of driver_library.h.
inline constexpr std::uint8_t reset_code = 0;
inline constexpr std::uint8_t idle_code = 1;
inline constexpr std::uint8_t scan_ir = 0;
inline constexpr std::uint8_t scan_dr = 1;
// The default chain's IDCODEs, nearest TDO first, and its IR length.
inline constexpr std::uint64_t default_idcodes = 0x1A5E5A01'0C0FFEE1u;
inline constexpr std::uint32_t default_ir_bits = 13;

class EngineFixture : public ::testing::Test {
protected:
    void connect(std::uint8_t port = 0, std::uint16_t speed_code = 1) { driver.init_jtag_controller(port, speed_code); }
    std::string message() { return driver.jtag_error_message(); }
    const EngineCounters& counters() const { return options.state->counters; }
    const std::string& complaint() const { return options.state->complaint; }
    // A data scan from Run-Test/Idle back to it, its captured bits.
    std::uint64_t dr(std::uint32_t count, std::uint64_t send) {
        Bits out = bits_of(send, count);
        Bits in(out.size(), 0);
        driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
        return value_of(in, count);
    }
    void bypass_all() {
        Bits ir = bits_of(0x1fff, default_ir_bits);
        driver.scan_out(scan_ir, default_ir_bits, ir.data(), idle_code);
    }

    tapsmith::testing::ScratchFolder folder;
    // No configuration file is found but the test's own.
    tapsmith::testing::ScopedEnv config{"TAPSMITH_CMSIS_DAP", folder.write("cmsis-dap.conf", "")};
    EngineOptions options;
    CmsisDapDriver driver{[this] { return std::make_unique<EngineUsb>(options); }, ""};
};

}  // namespace tapsmith::cmsis_dap::testing
