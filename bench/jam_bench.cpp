// tapsmith-jam-bench: the CONFIGURE action of the corpus's Cyclone IV JAM file against the SVF of
// the same design, both through the scan engine to the same driver library:
//   build/<preset>/bench_drivers/tapsmith-jam-bench [--runs N]
// Each play runs in a process of its own (this program again, with --play), so that its peak
// resident memory is its own: the null driver (cvxlink.so of bench_drivers) for processor time
// and peak memory, then the real FTDI driver over the stand-in libftdi1 for the USB writes.
// The SVF's one mask is zeroed (the null driver gives back what it is sent); the JAM program's
// chain is a port between the player and the engine that hands every call on and then answers
// as the EP4CE15 does: its IDCODE in every 32-bit data capture, ones in every other capture
// (CONF_DONE among them). Waits run on a clock that does not wait (the device's time is no work
// of the player's). Also: the decompression speed of the file's largest array.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_arrays.hpp"
#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "jtag_io/driver_loader.hpp"
#include "pass/pass_frame.hpp"
#include "players/player_set.hpp"
#include "stapl/compressed_array.hpp"
#include "stapl/player.hpp"
#include "stapl_play/engine_port.hpp"

namespace {

using namespace tapsmith;

constexpr const char* jam_file = TAPSMITH_CORPUS_DIR "/jam/softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam";
constexpr const char* svf_file = TAPSMITH_CORPUS_DIR "/svf/softerhardware__Hermes-Lite2__hl2b5up_15cesof.svf";
constexpr const char* largest_array = "BOOLEAN A42[";
constexpr std::uint32_t idcode = 0x020F20DD;

std::uint64_t cpu_us(const rusage& r) {
    const auto us = [](const timeval& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(t.tv_usec);
    };
    return us(r.ru_utime) + us(r.ru_stime);
}

std::uint64_t self_cpu_us() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpu_us(r);
}

// The chain of one EP4CE15 behind the engine's port: every call goes to the engine as it
// stands, then the captures read what the device would give back.
class Ep4ce15Answers final : public stapl::JtagPort {
public:
    Ep4ce15Answers(stapl::JtagPort& engine, const jtag_io::Adapter& adapter) : engine_(engine), adapter_(adapter) {}

    bool scan(stapl::ScanRegister which, stapl::ScanBits header, stapl::ScanBits data, stapl::ScanBits trailer,
              std::uint8_t* capture, stapl::TapState end_state) override {
        if (!engine_.scan(which, header, data, trailer, capture, end_state)) return false;
        if (capture == nullptr) return true;
        ++captures;
        std::memset(capture, 0xFF, (data.count + 7) / 8);
        if (which == stapl::ScanRegister::Data && data.count == 32)
            for (int b = 0; b < 4; ++b) capture[b] = static_cast<std::uint8_t>(idcode >> (8 * b));
        return true;
    }
    bool move_to(stapl::TapState state) override { return engine_.move_to(state); }
    bool wait(stapl::TapState wait_state, std::uint32_t cycles, std::uint32_t microseconds,
              stapl::TapState end_state) override {
        if (microseconds > 0) {
            ++timed_waits;
            if (!jtag::plan_wait(cycles, microseconds, adapter_.tck_ceiling_hz()).clocked) ++clock_waits;
        }
        return engine_.wait(wait_state, cycles, microseconds, end_state);
    }
    bool set_frequency(std::uint32_t hz) override { return engine_.set_frequency(hz); }
    std::string_view last_error() const override { return engine_.last_error(); }

    std::uint32_t captures = 0;
    // Waits of a time; those on the clock (not clocked as pulses), each of which begins once
    // the work before it is done on the wire.
    std::uint32_t timed_waits = 0;
    std::uint32_t clock_waits = 0;

private:
    stapl::JtagPort& engine_;
    const jtag_io::Adapter& adapter_;
};

// Where the program's output goes: counted, not kept.
class QuietOutput final : public stapl::PlayerHost {
public:
    void print_line(std::string_view) override { ++lines; }
    void export_integer(std::string_view, std::int32_t) override { ++lines; }
    void export_bits(std::string_view, const std::uint8_t*, std::uint32_t) override { ++lines; }
    bool abort_requested() override { return false; }
    std::uint32_t lines = 0;
};

// True when the adapter showed no message (driver not found, link lost); else prints them.
bool adapter_quiet(const jtag_io::Adapter& adapter) {
    for (const std::string& m : adapter.messages()) std::fprintf(stderr, "adapter: %s\n", m.c_str());
    return !adapter.message_shown();
}

// One play in this process. `what`: jam, svf (syntax check and execute, as tapsmith-cli plays a
// file by default) or svf-execute; `driver`: null or ftdi. Prints the processor time of the play
// (from reading the file to the end of its run) in microseconds; false when the play did not
// end as the device would have it end. A JAM play prints its captures, its timed waits and those
// of them on the clock after it.
bool play(const std::string& what, const std::string& driver, const std::string& svf_copy) {
    const std::uint64_t start = self_cpu_us();
    testing::RecordingHost host;
    host.opts.device = driver == "ftdi" ? run::Device::Ftdi : run::Device::Corvex;
    host.opts.full_svf = true;  // a scan of 4,087,056 bits and FREQUENCY
    host.opts.runtest_unit = run::RuntestUnit::TckPulses;
    host.opts.file_name = svf_copy;
    host.opts.syntax_check = what != "svf-execute";
    run::RunControl control;
    testing::FakeClock clock;
    jtag_io::FolderDriverLoader loader(driver == "ftdi" ? TAPSMITH_BENCH_BIN_DIR : TAPSMITH_BENCH_DRIVERS_DIR);
    bool ok = false;
    std::string facts;
    if (what == "jam") {
        // the adapter alone: a JAM player has no SVF player beside it
        jtag_io::Adapter adapter(host, host, loader);
        const std::string text = bench::read_file(jam_file);
        stapl::Player player;
        stapl::Diagnostic error;
        if (!player.load(text, error)) {
            std::fprintf(stderr, "load: line %u: %s\n", error.line, error.text.c_str());
            return false;
        }
        jtag::ScanEngine engine(adapter, clock);
        stapl_play::EnginePort engine_port(engine);
        Ep4ce15Answers chain(engine_port, adapter);
        QuietOutput output;
        stapl::RunOptions options;
        options.action = "CONFIGURE";
        const stapl::RunResult result = player.run(options, chain, output);
        engine.flush();
        facts = " " + std::to_string(chain.captures) + " " + std::to_string(chain.timed_waits) + " " +
                std::to_string(chain.clock_waits);
        ok = result.outcome == stapl::RunResult::Outcome::Exited && result.exit_code == 0 && !engine.check_link();
        if (!ok)
            std::fprintf(stderr, "CONFIGURE: outcome %d, exit %d%s%s\n", static_cast<int>(result.outcome),
                         result.exit_code, result.error ? ": " : "", result.error ? result.error->text.c_str() : "");
        ok = adapter_quiet(adapter) && ok;
    } else {
        players::PlayerSet players(host, control, loader, clock);
        run::run_program_file(host, control, players.svf());
        ok = players.svf().statistics().error_count == 0;
        if (!ok)
            for (const std::string& line : host.report) std::fprintf(stderr, "%s\n", line.c_str());
        ok = adapter_quiet(players.adapter()) && ok;
    }
    std::printf("%llu%s\n", static_cast<unsigned long long>(self_cpu_us() - start), facts.c_str());
    return ok;
}

// A copy of the SVF with every MASK's digits zeroed, so that the bits sent back pass.
bool write_zero_masked(const std::string& to) {
    std::string text = bench::read_file(svf_file);
    for (std::size_t at = text.find("MASK"); at != std::string::npos; at = text.find("MASK", at + 4)) {
        const std::size_t open = text.find('(', at);
        const std::size_t close = text.find(')', open);
        if (open == std::string::npos || close == std::string::npos) return false;
        for (std::size_t k = open + 1; k < close; ++k)
            if (std::isxdigit(static_cast<unsigned char>(text[k])) != 0) text[k] = '0';
    }
    std::ofstream(to, std::ios::binary) << text;
    return !text.empty();
}

struct ChildRun {
    bool ok = false;
    std::uint64_t play_us = 0;   // what the child measured
    std::uint64_t captures = 0;  // a JAM play's
    std::uint64_t timed_waits = 0;
    std::uint64_t clock_waits = 0;
    std::uint64_t process_us = 0;  // the whole child, start-up included
    long max_rss_kb = 0;
};

// This program again with --play, `env` (NAME=VALUE) added to its environment.
ChildRun run_child(const char* self, const std::string& what, const std::string& driver, const std::string& svf_copy,
                   const std::vector<std::string>& env) {
    ChildRun r;
    int out[2];
    if (pipe(out) != 0) return r;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self, self, "--play", what.c_str(), driver.c_str(), svf_copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    char* rest = nullptr;
    r.play_us = std::strtoull(text.c_str(), &rest, 10);
    r.captures = std::strtoull(rest, &rest, 10);
    r.timed_waits = std::strtoull(rest, &rest, 10);
    r.clock_waits = std::strtoull(rest, nullptr, 10);
    r.process_us = cpu_us(usage);
    r.max_rss_kb = usage.ru_maxrss;
    return r;
}

std::uint64_t median(std::vector<std::uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Series {
    std::vector<std::uint64_t> play_us, process_us;
    long max_rss_kb = 0;
    bool ok = true;
};

// The FTDI counts line the stand-in appended last: "writes N read_backs N ..."
std::string last_line(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

std::uint64_t count_of(const std::string& line, const std::string& key) {
    const std::size_t at = (" " + line).find(" " + key + " ");
    return at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + key.size() + 1, nullptr, 10);
}

const char* met(bool yes) { return yes ? "met" : "NOT MET"; }

int bench_main(const char* self, int runs) {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("tapsmith_jam_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    const std::string svf_copy = (work / "hl2b5up_15cesof.svf").string();
    if (!write_zero_masked(svf_copy)) {
        std::fprintf(stderr, "cannot read %s\n", svf_file);
        return 1;
    }

    // The largest array, decoded over and over into one vector, as the player reuses its storage.
    const std::string jam_text = bench::read_file(jam_file);
    const std::string_view array = bench::array_text(jam_text, largest_array);
    std::vector<std::uint8_t> decoded;
    std::string error;
    if (array.empty() || !stapl::decode_compressed(array, false, 64u << 20, decoded, error)) {
        std::fprintf(stderr, "cannot decode A42: %s\n", error.c_str());
        return 1;
    }
    std::uint64_t decodes = 0;
    const std::uint64_t decode_start = self_cpu_us();
    std::uint64_t decode_us = 0;
    while (decode_us < 300'000) {
        stapl::decode_compressed(array, false, 64u << 20, decoded, error);
        ++decodes;
        decode_us = self_cpu_us() - decode_start;
    }
    const double decode_mb_s = static_cast<double>(decoded.size() * decodes) / static_cast<double>(decode_us);

    Series jam, svf, svf_execute;
    const auto add = [&](Series& s, const std::string& what) {
        const ChildRun r = run_child(self, what, "null", svf_copy, {});
        s.ok = s.ok && r.ok;
        s.play_us.push_back(r.play_us);
        s.process_us.push_back(r.process_us);
        s.max_rss_kb = std::max(s.max_rss_kb, r.max_rss_kb);
    };
    for (int n = 0; n < runs; ++n) {
        add(jam, "jam");
        add(svf, "svf");
        add(svf_execute, "svf-execute");
    }

    std::printf(
        "CONFIGURE of hl2b5up_15cesof.jam against hl2b5up_15cesof.svf, to the null driver "
        "(medians of %d runs, processor time = user + system):\n",
        runs);
    std::printf("  %-34s %10s %12s %12s\n", "", "play ms", "process ms", "peak KB");
    const auto row = [](const char* name, const Series& s) {
        std::printf("  %-34s %10.1f %12.1f %12ld%s\n", name, static_cast<double>(median(s.play_us)) / 1000,
                    static_cast<double>(median(s.process_us)) / 1000, s.max_rss_kb, s.ok ? "" : "  (FAILED)");
    };
    row("JAM CONFIGURE (load + run)", jam);
    row("SVF syntax check + execute", svf);
    row("SVF execute only", svf_execute);
    const double ratio =
        static_cast<double>(median(jam.play_us)) / static_cast<double>(std::max<std::uint64_t>(1, median(svf.play_us)));
    const double ratio_execute = static_cast<double>(median(jam.play_us)) /
                                 static_cast<double>(std::max<std::uint64_t>(1, median(svf_execute.play_us)));
    const long memory_goal_kb = static_cast<long>(3 * decoded.size() / 1024) + 16 * 1024;
    std::printf("  largest array A42: %zu bytes decoded from %zu characters: %.0f MB/s decoded (%.3f ms)\n",
                decoded.size(), array.size(), decode_mb_s,
                static_cast<double>(decode_us) / static_cast<double>(decodes) / 1000);

    // The USB writes of each through the real FTDI driver over the stand-in libftdi1.
    std::string jam_counts, svf_counts;
    ChildRun jam_ftdi;
    const std::string stand_in = TAPSMITH_BENCH_STAND_IN_DIR;
    const bool ftdi =
        !stand_in.empty() && std::filesystem::exists(std::string(TAPSMITH_BENCH_BIN_DIR) + "/tapsmith-ftdi.so");
    bool ftdi_ok = true;
    if (ftdi) {
        // the driver's settings: none (an empty file), the chip the engine is by default
        const std::string settings = (work / "ftdi.conf").string();
        std::ofstream{settings};
        const auto counts = [&](const std::string& what) {
            const std::string file = (work / (what + ".counts")).string();
            const std::vector<std::string> env = {"LD_LIBRARY_PATH=" + stand_in, "TAPSMITH_FTDI=" + settings,
                                                  "TAPSMITH_FTDI_COUNTS=" + file};
            const ChildRun r = run_child(self, what, "ftdi", svf_copy, env);
            if (what == "jam") jam_ftdi = r;
            ftdi_ok = r.ok && ftdi_ok;
            return last_line(file);
        };
        jam_counts = counts("jam");
        svf_counts = counts("svf");
        std::printf("  FTDI driver over the stand-in libftdi1 (an FT2232H):%s\n", ftdi_ok ? "" : "  (FAILED)");
        std::printf("    JAM CONFIGURE  %s\n    SVF            %s\n", jam_counts.c_str(), svf_counts.c_str());
    }

    const std::uint64_t jam_writes = count_of(jam_counts, "writes");
    const std::uint64_t svf_writes = count_of(svf_counts, "writes");
    std::printf("  Targets:\n");
    std::printf("    JAM processor time <= 1.5x the SVF's (both passes)     %.2fx       %s  (execute only: %.2fx)\n",
                ratio, met(ratio <= 1.5), ratio_execute);
    std::printf("    JAM peak memory <= 3x the largest array + 16 MiB    %6ld KB <= %ld KB  %s\n", jam.max_rss_kb,
                memory_goal_kb, met(jam.max_rss_kb <= memory_goal_kb));
    if (ftdi) {
        std::printf("    JAM FTDI writes <= the SVF's + 10                    %llu <= %llu  %s\n",
                    static_cast<unsigned long long>(jam_writes), static_cast<unsigned long long>(svf_writes + 10),
                    met(jam_writes > 0 && jam_writes <= svf_writes + 10));
        // What the JAM program itself asks for: a round trip for each capture and each wait of a
        // time on the clock (the others are clocked as pulses, as the SVF of the design counts its
        // waits in TCK), and its bytes in 64 KiB writes.
        const std::uint64_t floor =
            jam_ftdi.captures + jam_ftdi.clock_waits + (count_of(jam_counts, "bytes_written") + 65535) / 65536;
        std::printf(
            "    JAM FTDI writes <= its captures (%llu) + waits on the clock (%llu of %llu timed) + 64 KiB writes + "
            "10   %llu <= %llu  %s\n",
            static_cast<unsigned long long>(jam_ftdi.captures), static_cast<unsigned long long>(jam_ftdi.clock_waits),
            static_cast<unsigned long long>(jam_ftdi.timed_waits), static_cast<unsigned long long>(jam_writes),
            static_cast<unsigned long long>(floor + 10), met(jam_writes > 0 && jam_writes <= floor + 10));
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return jam.ok && svf.ok && svf_execute.ok && ftdi_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--play") return play(args[1], args[2], args[3]) ? 0 : 1;
    int runs = 5;
    if (args.size() == 2 && args[0] == "--runs") runs = std::max(1, std::atoi(args[1].c_str()));
    else if (!args.empty()) {
        std::fprintf(stderr, "usage: tapsmith-jam-bench [--runs N]\n");
        return 2;
    }
    // this program again for each play, wherever it was started from
    return bench_main("/proc/self/exe", runs);
}
