// Fuzz target: the JAM/STAPL player over arbitrary program text. A leading byte chooses what the
// port reads back (the bits shifted in, zeros, ones) and whether it fails after some calls; the
// rest is the program, run for each of its first four actions (a Jam 1.x program once). Abort is
// pressed after 2048 polls, so endless loops end. A failed run must name a line of the program.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "stapl/player.hpp"

namespace {

using namespace tapsmith::stapl;

class FuzzPort : public JtagPort {
public:
    explicit FuzzPort(std::uint8_t options) : reply_(options & 3), fail_after_((options >> 2) & 15) {}

    bool scan(ScanRegister, ScanBits header, ScanBits data, ScanBits trailer, std::uint8_t* capture,
              TapState) override {
        touch(header);
        touch(data);
        touch(trailer);
        if (capture != nullptr) {
            const std::size_t bytes = (data.count + 7) / 8;
            if (reply_ == 0 && data.bits != nullptr) std::memcpy(capture, data.bits, bytes);
            else std::memset(capture, reply_ == 1 ? 0x00 : 0xFF, bytes);
        }
        return call();
    }
    bool move_to(TapState) override { return call(); }
    bool wait(TapState, std::uint32_t, std::uint32_t, TapState) override { return call(); }
    bool set_frequency(std::uint32_t) override { return call(); }
    std::string_view last_error() const override { return "the fuzz port fails"; }

private:
    // Every bit handed over must be readable.
    void touch(ScanBits part) {
        if (part.count == 0) return;
        if (part.bits == nullptr) std::abort();
        sum_ += part.bits[(part.count - 1) / 8];
    }
    bool call() { return fail_after_ == 0 || ++calls_ < fail_after_ * 7u; }

    int reply_;
    unsigned fail_after_;
    unsigned calls_ = 0;
    std::uint8_t sum_ = 0;
};

class FuzzHost : public PlayerHost {
public:
    void print_line(std::string_view line) override { chars_ += line.size(); }
    void export_integer(std::string_view, std::int32_t) override {}
    void export_bits(std::string_view, const std::uint8_t* bits, std::uint32_t count) override {
        if (count > 0) chars_ += bits[(count - 1) / 8];
    }
    bool abort_requested() override { return ++polls_ > 2048; }

private:
    std::size_t chars_ = 0;
    unsigned polls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Limits limits;
    // Small arrays: a declaration in a loop runs until the Abort, and must not take minutes.
    limits.max_array_elements = 1u << 16;
    limits.max_array_bytes = 1u << 20;
    limits.max_stack_depth = 256;
    limits.max_call_depth = 64;
    Player player(limits);
    Diagnostic error;
    const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n') + 1);
    if (!player.load(text, error)) {
        if (error.line > lines) std::abort();
        return 0;
    }
    std::size_t runs = std::max<std::size_t>(1, std::min<std::size_t>(4, player.actions().size()));
    for (std::size_t i = 0; i < runs; ++i) {
        RunOptions options;
        if (i < player.actions().size()) options.action = player.actions()[i].name;
        FuzzPort port(data[0]);
        FuzzHost host;
        const RunResult r = player.run(options, port, host);
        if (r.outcome == RunResult::Outcome::Failed && (!r.error || r.error->line > lines || r.error->text.empty()))
            std::abort();
    }
    return 0;
}
