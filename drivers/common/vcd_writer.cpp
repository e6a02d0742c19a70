// The VCD dump.
#include "vcd_writer.hpp"

#include <cinttypes>

namespace tapsmith::driver_kit {

namespace {

constexpr std::uint64_t ps_per_second = 1000000000000u;

constexpr char tck_id = '!';
constexpr char tms_id = '"';
constexpr char tdi_id = '#';
constexpr char tdo_id = '$';
constexpr char state_id = '%';
constexpr char state_name_id = '&';

constexpr char header[] =
    "$comment TCK cycles written by a Tapsmith driver $end\n"
    "$timescale 1 ps $end\n"
    "$scope module jtag $end\n"
    "$var wire 1 ! tck $end\n"
    "$var wire 1 \" tms $end\n"
    "$var wire 1 # tdi $end\n"
    "$var wire 1 $ tdo $end\n"
    "$var wire 4 % state $end\n"
    "$var string 1 & state_name $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n"
    "#0\n"
    "$dumpvars\n"
    "0!\n"
    "x\"\n"
    "x#\n"
    "x$\n";

int state_value(std::optional<TapState> state) { return state ? static_cast<int>(*state) : -1; }

// The state as the 4-bit vector and as its SVF name (GTKWave's string type), "x" while unknown.
void write_state(std::FILE* file, int state) {
    char text[] = {'b', 'x', 'x', 'x', 'x', ' ', state_id, '\n', '\0'};
    for (int bit = 0; bit < 4 && state >= 0; ++bit) text[4 - bit] = (state >> bit & 1) != 0 ? '1' : '0';
    std::fputs(text, file);
    std::fprintf(file, "s%s %c\n", state >= 0 ? tap_state_name(static_cast<TapState>(state)).data() : "x",
                 state_name_id);
}

}  // namespace

bool VcdWriter::open(const std::string& path, std::optional<TapState> state) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    base_ps_ = 0;
    edges_ = 0;
    written_ps_ = 0;
    tck_ = 0;
    tms_ = tdi_ = tdo_ = -1;
    state_ = state_value(state);
    std::fputs(header, file_);
    write_state(file_, state_);
    std::fputs("$end\n", file_);
    return true;
}

void VcdWriter::close() {
    if (file_ == nullptr) return;
    // The last cycle ends one period after it began.
    at(time_of(edges_));
    std::fclose(file_);
    file_ = nullptr;
}

void VcdWriter::flush() {
    if (file_ != nullptr) std::fflush(file_);
}

void VcdWriter::set_frequency(std::uint32_t hz) {
    if (hz == 0 || hz == hz_) return;
    base_ps_ = time_of(edges_);
    edges_ = 0;
    hz_ = hz;
}

std::uint64_t VcdWriter::time_of(std::uint64_t edges) const {
    // Exact in 128 bits and rounded down once, so that no rounding adds up over a long run.
    __extension__ using Wide = unsigned __int128;
    return base_ps_ + static_cast<std::uint64_t>(Wide{edges} * ps_per_second / (Wide{2} * hz_));
}

void VcdWriter::at(std::uint64_t time) {
    if (time <= written_ps_) return;
    std::fprintf(file_, "#%" PRIu64 "\n", time);
    written_ps_ = time;
}

void VcdWriter::value(int& last, int now, char id) {
    if (last == now) return;
    last = now;
    std::fputc(now != 0 ? '1' : '0', file_);
    std::fputc(id, file_);
    std::fputc('\n', file_);
}

void VcdWriter::cycle(bool tms, bool tdi, bool tdo, std::optional<TapState> state) {
    if (file_ == nullptr) return;
    at(time_of(edges_++));
    value(tck_, 0, tck_id);
    value(tms_, tms, tms_id);
    value(tdi_, tdi, tdi_id);
    value(tdo_, tdo, tdo_id);
    at(time_of(edges_++));
    value(tck_, 1, tck_id);
    if (const int now = state_value(state); now != state_) {
        state_ = now;
        write_state(file_, now);
    }
}

}  // namespace tapsmith::driver_kit
