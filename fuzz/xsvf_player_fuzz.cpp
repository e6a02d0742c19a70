// Fuzz target: the XSVF player over one program file: the syntax check, which reads and checks
// every command, and the execute pass, either with no Device chosen, so that every scan,
// compare, retry and wait is carried out against an adapter that does nothing (captured bits
// stay as they are), or through the stand-in driver library with the TDO it returns.
//
// Input: one option byte, then the program file.
//   byte 0: bit 0 RUNTEST unit, bits 1-3 the TCK speed, bit 4 no execute pass, bits 5-6 the
//           adapter: no Device, or the stand-in returning zeros, noise, or TDI looped back
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/io_error.hpp"
#include "player_rig.hpp"
#include "quiet_host.hpp"

namespace {

using namespace tapsmith;
using fuzzing::stand_in;
using fuzzing::Tdo;

// Closes every box at once and presses Abort after 64 polls (1024 commands, or a few seconds
// of waiting on the fake clock: long waits, pulse trains and retry pauses poll) or when the
// stand-in has clocked its budget: a file of waits of 4294967295 pulses each is sound, only long.
class FuzzHost final : public fuzzing::QuietHost {
public:
    std::uint32_t polls = 0;

    void poll_events() override {
        if (++polls == 64 || stand_in.pulses > fuzzing::pulse_budget) control.request_abort();
    }
};

struct AdapterChoice {
    run::Device device;
    Tdo tdo;
};
constexpr std::array<AdapterChoice, 4> adapters = {{
    {run::Device::None, Tdo::Zeros},
    {run::Device::Corvex, Tdo::Zeros},
    {run::Device::Corvex, Tdo::Noise},
    {run::Device::Corvex2, Tdo::Loopback},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static fuzzing::PlayerRig<FuzzHost> rig;
    const std::uint8_t flags = data[0];
    const AdapterChoice adapter = adapters[(flags >> 5) & 3];

    rig.start_input();
    stand_in.tdo = adapter.tdo;
    stand_in.noise = 0x9E3779B97F4A7C15ull ^ size;

    FuzzHost& host = rig.host;
    host.polls = 0;
    run::RunOptions& o = host.opts;
    o = run::RunOptions{};
    o.file_name = rig.program.hold(data + 1, size - 1);
    o.runtest_unit = run::choice_at<run::RuntestUnit>(flags & 1);
    o.tck = run::choice_at<run::TckSpeed>(((flags >> 1) & 7) == 7 ? -1 : (flags >> 1) & 7);
    o.execute = (flags & 16) == 0;
    o.device = adapter.device;

    try {
        rig.players.xsvf().do_xsvf_file();
    } catch (const IoError&) {
        // a failed read ends the run with its message; nothing else is expected here
    }
    return 0;
}
