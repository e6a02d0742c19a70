// Fuzz target: the XSVF player over one program file: the syntax check, which reads and checks
// every command, and the execute pass with no Device chosen, so that every scan, compare, retry
// and wait is carried out against an adapter that does nothing (captured bits stay as they are).
//
// Input: one option byte, then the program file.
//   byte 0: bit 0 RUNTEST unit, bits 1-3 the TCK speed, bit 4 no execute pass
#include <cstddef>
#include <cstdint>

#include "fake_clock.hpp"
#include "jtag_io/adapter.hpp"
#include "memory_file.hpp"
#include "quiet_host.hpp"
#include "platform/io_error.hpp"
#include "xsvf_player/player.hpp"

namespace {

using namespace tapsmith;

// Closes every box at once and presses Abort after 64 polls (1024 commands): a file of waits
// of 4294967295 pulses each is sound, only long.
class FuzzHost final : public fuzzing::QuietHost {
public:
    std::uint32_t polls = 0;

    void poll_events() override {
        if (++polls == 64) control.request_abort();
    }
};

// The host, adapter and player live across inputs as they live across runs in the window.
struct Rig {
    FuzzHost host;
    testing::FakeClock clock;
    jtag_io::Adapter adapter{host, host};
    xsvf::Player player{host, host.control, adapter, clock};
    fuzzing::MemoryFile program;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static Rig rig;
    const std::uint8_t flags = data[0];

    FuzzHost& host = rig.host;
    host.polls = 0;
    run::RunOptions& o = host.opts;
    o = run::RunOptions{};
    o.file_name = rig.program.hold(data + 1, size - 1);
    o.runtest_unit = run::choice_at<run::RuntestUnit>(flags & 1);
    o.tck = run::choice_at<run::TckSpeed>(((flags >> 1) & 7) == 7 ? -1 : (flags >> 1) & 7);
    o.execute = (flags & 16) == 0;
    o.device = run::Device::None;

    rig.clock.calls.clear();
    rig.clock.step_per_read = 97;
    try {
        rig.player.do_xsvf_file();
    } catch (const IoError&) {
        // a failed read ends the run with its message; nothing else is expected here
    }
    return 0;
}
