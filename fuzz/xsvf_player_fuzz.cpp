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
#include "platform/io_error.hpp"
#include "xsvf_player/player.hpp"

namespace {

using namespace tapsmith;

// Closes every box at once and presses Abort after 64 polls (1024 commands): a file of waits
// of 4294967295 pulses each is sound, only long.
class FuzzHost final : public run::Host {
public:
    run::RunOptions opts;
    run::RunControl control;
    std::uint32_t polls = 0;

    void report_line(std::string_view) override {}
    void clear_report() override {}
    void set_status(std::string_view) override {}
    void progress_set_max(std::uint32_t) override {}
    void progress_set_position(std::uint32_t) override {}
    void progress_to_max() override {}
    void progress_step() override {}
    void progress_set_visible(bool) override {}
    void progress_within_step(std::uint32_t) override {}
    void show_message(run::MessageKind, std::string_view) override {}
    bool ask_yes_no(std::string_view, std::string_view) override { return false; }
    void set_busy_cursor(bool) override {}
    void show_looping_window() override {}
    void close_looping_window() override {}
    void repaint() override {}
    void set_abort_button_visible(bool) override {}
    void poll_events() override {
        if (++polls == 64) control.request_abort();
    }
    const run::RunOptions& options() const override { return opts; }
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
