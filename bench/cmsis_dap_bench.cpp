// tapsmith-cmsis-dap-bench: what the CMSIS-DAP driver asks of a probe, counted over the tests'
// stand-in probe (no probe needed): TDI bits per DAP_JTAG_Sequence packet and request bytes per
// TDI byte on a long scan, and packets per capturing call, for several packet sizes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cmsis_dap_driver.hpp"
#include "dap_engine.hpp"
#include "dap_link.hpp"
#include "jtag_io/jtag_vocabulary.h"
#include "platform/console.hpp"

namespace {

using tapsmith::cmsis_dap::CmsisDapDriver;
using tapsmith::cmsis_dap::testing::EngineOptions;
using tapsmith::cmsis_dap::testing::EngineUsb;

constexpr std::uint8_t idle_code = TAPSMITH_STATE_RUN_TEST_IDLE;
constexpr std::uint8_t shift_dr_code = TAPSMITH_STATE_SHIFT_DR;
// The player hands long scans to the driver in pieces.
constexpr std::uint32_t piece_bits = TAPSMITH_SCAN_PIECE_BITS;

void measure(const char* name, bool bulk, std::uint16_t packet_size, std::uint8_t packet_count) {
    EngineOptions options;
    for (auto& p : options.probes) p.bulk = bulk;
    options.probe.packet_size = packet_size;
    options.probe.packet_count = packet_count;
    CmsisDapDriver driver([&] { return std::make_unique<EngineUsb>(options); }, "");
    driver.init_jtag_controller(0, 1);
    driver.state_move(idle_code);
    const auto& c = options.state->counters;

    const std::uint32_t pieces = 200;  // 2,048,000 bits
    std::vector<std::uint8_t> data(piece_bits / 8, 0x5a);
    const auto before = c.probe;
    driver.state_move(shift_dr_code);
    for (std::uint32_t i = 0; i + 1 < pieces; ++i) driver.scan_only(piece_bits, data.data(), nullptr);
    driver.scan_out(2, piece_bits, data.data(), idle_code);
    const auto after = c.probe;
    const double bits = static_cast<double>(pieces) * piece_bits;
    std::printf("  %-22s long scan of %.0f bits: %.0f TDI bits per packet, %.4f request bytes per TDI byte\n", name,
                bits,
                static_cast<double>(after.cycles - before.cycles) /
                    static_cast<double>(after.jtag_packets - before.jtag_packets),
                static_cast<double>(after.request_bytes - before.request_bytes) / (bits / 8));

    for (const std::uint32_t count : {32u, piece_bits}) {
        const std::uint32_t calls = 200;
        std::vector<std::uint8_t> out(count / 8, 0xa5), in(count / 8, 0);
        const auto w0 = c.writes;
        const auto p0 = c.probe.jtag_packets;
        for (std::uint32_t i = 0; i < calls; ++i) driver.scan_io(1, count, out.data(), in.data(), idle_code);
        std::printf("  %-22s capturing scan_io of %5u bits: %.2f packets per call (%.2f DAP_JTAG_Sequence)\n", name,
                    count, static_cast<double>(c.writes - w0) / calls,
                    static_cast<double>(c.probe.jtag_packets - p0) / calls);
    }
    if (driver.jtag_io_error() != 0) std::printf("  %s: %s\n", name, driver.jtag_error_message());
    if (!options.state->complaint.empty())
        std::printf("  %s: the probe complained: %s\n", name, options.state->complaint.c_str());
}

// The same long scan on the link alone with its work held across the pieces, as when the kit
// flushes only where captured bits are returned: packets are then filled across calls.
void held(const char* name, std::uint16_t packet_size, std::uint8_t packet_count) {
    EngineOptions options;
    options.probe.packet_size = packet_size;
    options.probe.packet_count = packet_count;
    EngineUsb usb(options);
    std::vector<tapsmith::cmsis_dap::ProbeInfo> found;
    std::string problem;
    usb.list(found, problem);
    tapsmith::cmsis_dap::DapLink link(usb.open(0, true, problem), "bench");
    link.start();
    const auto before = options.state->counters.probe;
    const std::uint32_t pieces = 200;
    std::vector<std::uint8_t> data(piece_bits / 8, 0x5a);
    for (std::uint32_t i = 0; i < pieces; ++i) link.shift_tdi(piece_bits, data.data(), nullptr, false, false);
    link.flush();
    const auto after = options.state->counters.probe;
    std::printf("  %-22s long scan, work held:  %.0f TDI bits per packet, %.4f request bytes per TDI byte\n", name,
                static_cast<double>(after.cycles - before.cycles) /
                    static_cast<double>(after.jtag_packets - before.jtag_packets),
                static_cast<double>(after.request_bytes - before.request_bytes) / (pieces * piece_bits / 8.0));
}

}  // namespace

int main() {
    // No configuration file from the machine's folders.
    tapsmith::platform::set_environment("TAPSMITH_CMSIS_DAP", "/dev/null");
    std::printf("CMSIS-DAP driver over the stand-in probe:\n");
    measure("v1 HID, 64 B x 1", false, 64, 1);
    measure("v2 bulk, 64 B x 4", true, 64, 4);
    measure("v2 bulk, 512 B x 8", true, 512, 8);
    measure("v2 bulk, 1024 B x 4", true, 1024, 4);
    held("64 B x 4", 64, 4);
    held("512 B x 8", 512, 8);
    held("1024 B x 4", 1024, 4);
    return 0;
}
