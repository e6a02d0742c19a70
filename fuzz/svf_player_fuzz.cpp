// Fuzz target: both passes of the SVF player over one program file, with a host that answers
// every question and an adapter stand-in that returns varied TDO and may lose the link.
//
// Input: two option bytes, then the program file.
//   byte 0: bit 0 On Scan Error (Stop/Retry), bit 1 RUNTEST unit, bit 2 Show retry counts,
//           bit 3 logging, bit 4 no syntax-check pass, bit 5 no execute pass, bits 6-7 Device
//   byte 1: bits 0-1 what TDO returns (zeros, ones, noise, TDI looped back), bits 2-4 the retry
//           text, bits 5-7 after how many adapter calls the link is lost (0: never)
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/io_error.hpp"
#include "player_rig.hpp"
#include "quiet_host.hpp"

namespace {

using namespace tapsmith;
using fuzzing::stand_in;
using fuzzing::StandIn;
using fuzzing::Tdo;

// Answers every question, closes every box at once, escapes every ESC loop, and presses Abort
// when a run has polled often or clocked much (a LOOP of 2147483647 rounds, or of RUNTESTs of
// 4294967295 pulses, is a sound program, only long).
class FuzzHost final : public fuzzing::QuietHost {
public:
    std::uint64_t answers = 0;
    std::uint32_t polls = 0;
    std::uint32_t report_lines = 0;

    void report_line(std::string_view) override { ++report_lines; }
    void clear_report() override { report_lines = 0; }
    bool ask_yes_no(std::string_view, std::string_view) override {
        answers = answers >> 1 | answers << 63;
        return (answers & 1) != 0;
    }
    void show_looping_window() override { control.escape_looping(); }
    void poll_events() override {
        if (++polls == 512 || stand_in.pulses > fuzzing::pulse_budget) control.request_abort();
    }
};

// At most 10 tries: 99 tries of the longest scan with the longest pause between them is sound,
// only too long for a fuzz input.
constexpr std::array<const char*, 8> retry_texts = {"10", "1", "3", "0", "abc", "-1", "100", ""};
constexpr std::array<std::uint32_t, 8> link_losses = {0, 0, 0, 0, 1, 4, 9, 40};

// The log is written to scanhand.log in the current folder: the target works in a folder of its
// own, where that name leads to /dev/null, and removes it at exit. Corpus and artifact paths
// given to the fuzzer must therefore be absolute.
char work_folder[] = "/tmp/tapsmith-fuzz-XXXXXX";

void remove_work_folder() {
    const std::string log = std::string(work_folder) + "/" + run::log_file_name;
    ::unlink(log.c_str());
    ::rmdir(work_folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (::mkdtemp(work_folder) == nullptr || ::chdir(work_folder) != 0) std::abort();
    if (::symlink("/dev/null", run::log_file_name) != 0) std::abort();
    std::atexit(remove_work_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static fuzzing::PlayerRig<FuzzHost> rig;
    const std::uint8_t flags = data[0];
    const std::uint8_t more = data[1];

    rig.start_input();
    stand_in.tdo = static_cast<Tdo>(more & 3);
    stand_in.fail_after = link_losses[more >> 5];
    stand_in.noise = 0x9E3779B97F4A7C15ull ^ size;

    FuzzHost& host = rig.host;
    host.polls = 0;
    host.answers = 0xA5A5'0F0F'3C3C'9696ull ^ flags;
    run::RunOptions& o = host.opts;
    o = run::RunOptions{};
    o.file_name = rig.program.hold(data + 2, size - 2);
    o.on_scan_error = run::choice_at<run::OnScanError>(flags & 1);
    o.runtest_unit = run::choice_at<run::RuntestUnit>((flags >> 1) & 1);
    o.show_retries = (flags & 4) != 0;
    o.logging = (flags & 8) != 0;
    o.syntax_check = (flags & 16) == 0;
    o.execute = (flags & 32) == 0;
    o.device = (flags >> 6) == 2 ? run::Device::None : run::choice_at<run::Device>((flags >> 6) & 1);
    o.retry_text = retry_texts[(more >> 2) & 7];

    try {
        rig.players.svf().do_svf_file();
    } catch (const IoError&) {
        // a failed read or write ends the run with its message; nothing else is expected here
    }
    return 0;
}
