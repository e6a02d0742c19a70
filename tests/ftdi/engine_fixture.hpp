// The FTDI driver in the test process with the MPSSE engine behind its seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftdi_driver.hpp"
#include "mpsse_engine.hpp"
#include "support/sim_environment.hpp"
#include "support/bit_vectors.hpp"

namespace tapsmith::ftdi::testing {

using tapsmith::testing::Bits;
using tapsmith::testing::bits_of;
using tapsmith::testing::value_of;

// Adapter state codes of driver_library.h.
inline constexpr std::uint8_t reset_code = 0;
inline constexpr std::uint8_t idle_code = 1;
inline constexpr std::uint8_t scan_dr = 1;
inline constexpr std::uint8_t scan_ir = 0;

class EngineFixture : public ::testing::Test {
protected:
    // Connects with the engine's options as the test has set them.
    void connect(std::uint8_t port = 0, std::uint16_t speed_code = 1) { driver.init_jtag_controller(port, speed_code); }
    EngineUsb& engine() { return *engine_; }
    std::string message() { return driver.jtag_error_message(); }
    // A data scan from Run-Test/Idle back to it, its captured bits.
    std::uint64_t dr(std::uint32_t count, std::uint64_t send) {
        Bits out = bits_of(send, count);
        Bits in(out.size(), 0);
        driver.scan_io(scan_dr, count, out.data(), in.data(), idle_code);
        return value_of(in, count);
    }

    tapsmith::testing::ScratchFolder folder;
    // No configuration file is found but the test's own.
    tapsmith::testing::ScopedEnv config{"TAPSMITH_FTDI", folder.write("ftdi.conf", "")};
    EngineOptions options;
    EngineUsb* engine_ = nullptr;
    FtdiDriver driver{[this] {
                          auto usb = std::make_unique<EngineUsb>(options);
                          engine_ = usb.get();
                          return usb;
                      },
                      ""};
};

}  // namespace tapsmith::ftdi::testing
