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

#include "fake_clock.hpp"
#include "jtag_io/adapter.hpp"
#include "jtag_io/driver_loader.hpp"
#include "memory_file.hpp"
#include "quiet_host.hpp"
#include "platform/io_error.hpp"
#include "svf_player/player.hpp"

namespace {

using namespace tapsmith;

// What the driver interface promises the library: no data piece above 10240 bits, no header or
// trailer above 8000. A call that breaks it is a fault of the caller.
constexpr std::uint32_t max_call_bits = 10240;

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
            const std::uint8_t bits = tdo == Tdo::Ones ? 0xFF
                                      : tdo == Tdo::Noise ? next_noise()
                                      : tdo == Tdo::Loopback && send != nullptr ? send[whole]
                                                                                : 0;
            out[whole] = static_cast<std::uint8_t>((out[whole] & keep) | (bits & ~keep));
        }
    }
};

StandIn stand_in;

// The entry points, each with its own name so that none stands for the declarations of
// driver_library.h.
void stand_in_init_jtag_controller(std::uint8_t, std::uint16_t) {
    stand_in.initialised = true;
    stand_in.calls = 1;
}
void stand_in_jtag_driver_configuration(std::uint32_t) { ++stand_in.calls; }
void stand_in_state_jump(std::uint8_t state) {
    if (state > 6) std::abort();
    ++stand_in.calls;
}
void stand_in_state_move(std::uint8_t state) {
    if (state > 6) std::abort();
    ++stand_in.calls;
}
void stand_in_scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    stand_in.capture(count, send, capture);
}
void stand_in_scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    if (kind > 2 || state > 6) std::abort();
    stand_in.capture(count, send, nullptr);
}
void stand_in_scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
             std::uint8_t state) {
    if (kind > 2 || state > 6) std::abort();
    stand_in.capture(count, send, capture);
}
void stand_in_jtag_trst(std::uint8_t) { ++stand_in.calls; }
void stand_in_jtag_speed(std::uint16_t) {}
std::uint8_t stand_in_get_state() { return 6; }
std::uint32_t stand_in_read_inputs() { return 0; }
std::uint32_t stand_in_jtag_io_error() {
    ++stand_in.calls;
    return stand_in.link_up() ? 0 : 1;
}
const char* stand_in_jtag_error_message() { return "stand-in: the link is gone"; }

jtag_io::FunctionTableLoader stand_in_loader() {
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
        if (++polls == 512 || stand_in.pulses > 500'000'000) control.request_abort();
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

namespace {

// The host, adapter and player live across inputs as they live across runs in the window; each
// input starts with no adapter connected and the stand-in reset.
struct Rig {
    FuzzHost host;
    jtag_io::FunctionTableLoader loader = stand_in_loader();
    testing::FakeClock clock;
    jtag_io::Adapter adapter{host, host, loader};
    svf::Player player{host, host.control, adapter, clock};
    fuzzing::MemoryFile program;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static Rig rig;
    const std::uint8_t flags = data[0];
    const std::uint8_t more = data[1];

    if (rig.adapter.connection_state() != jtag_io::connection_not_connected) rig.adapter.adapter_connection_lost();
    stand_in = StandIn{};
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

    rig.clock.calls.clear();
    rig.clock.step_per_read = 97;
    try {
        rig.player.do_svf_file();
    } catch (const IoError&) {
        // a failed read or write ends the run with its message; nothing else is expected here
    }
    return 0;
}
