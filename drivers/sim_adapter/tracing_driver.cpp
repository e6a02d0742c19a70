// The simulated adapter's trace: one line a call, in the order the calls came.
#include "tracing_driver.hpp"

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::sim {

namespace {

// Trace lines of calls made before a trace was open, kept for the next connection's trace.
constexpr std::size_t max_early_lines = 8;

}  // namespace

std::string bits_to_hex(std::uint32_t count, const std::uint8_t* bits) {
    if (bits == nullptr) return "none";
    static const char digits[] = "0123456789ABCDEF";
    const std::uint32_t nibbles = (count + 3) / 4;
    std::string hex(nibbles, '0');
    for (std::uint32_t n = 0; n < nibbles; ++n) {
        unsigned value = 0;
        for (std::uint32_t b = 0; b < 4 && n * 4 + b < count; ++b)
            if (jtag_vocabulary::bit_at(bits, n * 4 + b)) value |= 1u << b;
        hex[nibbles - 1 - n] = digits[value];
    }
    return hex;
}

TracingDriver::TracingDriver(Session& session) : session_(session) {}

TracingDriver::~TracingDriver() { close(); }

void TracingDriver::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

void TracingDriver::line(const std::string& text) {
    if (file_ == nullptr) {
        if (early_lines_.size() < max_early_lines) early_lines_.push_back(text);
        return;
    }
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

std::string TracingDriver::ignored() const { return session_.last_call_ignored() ? " ignored" : ""; }

void TracingDriver::note_lost() {
    if (session_.last_call_ignored()) return;
    if (const std::string problem = session_.link_problem(); !problem.empty()) line("link lost: " + problem);
}

void TracingDriver::init_jtag_controller(std::uint8_t port, std::uint16_t speed_code) {
    close();
    session_.init_jtag_controller(port, speed_code);
    // A refused session still writes its trace when the faulty file named one before the fault.
    if (!session_.trace_file().empty()) file_ = std::fopen(session_.trace_file().c_str(), "ab");
    // Calls made before the trace was open come first, in their order.
    const std::vector<std::string> early = std::move(early_lines_);
    early_lines_.clear();
    for (const std::string& text : early) line(text);
    line("init_jtag_controller port=" + std::to_string(port) + " speed=" + std::to_string(speed_code));
    if (session_.refused()) line("refused: " + session_.error_text());
    else if (const std::string problem = session_.link_problem(); !problem.empty()) line("link lost: " + problem);
}

void TracingDriver::jtag_driver_configuration(std::uint32_t flags) {
    session_.jtag_driver_configuration(flags);
    line("jtag_driver_configuration flags=" + std::to_string(flags) + ignored());
}

void TracingDriver::state_jump(std::uint8_t state) {
    session_.state_jump(state);
    line("state_jump state=" + std::to_string(state) + ignored());
}

void TracingDriver::state_move(std::uint8_t state) {
    session_.state_move(state);
    line("state_move state=" + std::to_string(state) + ignored());
    note_lost();
}

// A scan's line shows the bits it captured, so it follows the line of a link lost on the way.
void TracingDriver::scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    session_.scan_only(count, send, capture);
    note_lost();
    line("scan_only count=" + std::to_string(count) + " send=" + bits_to_hex(count, send) +
         " capture=" + bits_to_hex(count, capture) + ignored());
}

void TracingDriver::scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    session_.scan_out(kind, count, send, state);
    note_lost();
    line("scan_out kind=" + std::to_string(kind) + " count=" + std::to_string(count) +
         " send=" + bits_to_hex(count, send) + " state=" + std::to_string(state) + ignored());
}

void TracingDriver::scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                            std::uint8_t state) {
    session_.scan_io(kind, count, send, capture, state);
    note_lost();
    line("scan_io kind=" + std::to_string(kind) + " count=" + std::to_string(count) +
         " send=" + bits_to_hex(count, send) + " capture=" + bits_to_hex(count, capture) +
         " state=" + std::to_string(state) + ignored());
}

void TracingDriver::jtag_trst(std::uint8_t level) {
    session_.jtag_trst(level);
    line("jtag_trst level=" + std::to_string(level) + ignored());
    note_lost();
}

std::uint32_t TracingDriver::jtag_io_error() {
    const std::uint32_t result = session_.jtag_io_error();
    line("jtag_io_error result=" + std::to_string(result));
    return result;
}

void TracingDriver::jtag_speed(std::uint16_t speed_code) {
    session_.jtag_speed(speed_code);
    line("jtag_speed speed=" + std::to_string(speed_code) + ignored());
}

std::uint8_t TracingDriver::get_state() {
    const std::uint8_t code = session_.get_state();
    line("get_state result=" + std::to_string(code));
    return code;
}

std::uint32_t TracingDriver::read_inputs() {
    const std::uint32_t inputs = session_.read_inputs();
    line("read_inputs result=" + std::to_string(inputs));
    return inputs;
}

const char* TracingDriver::jtag_error_message() {
    const char* text = session_.jtag_error_message();
    line("jtag_error_message result=" + std::string(text));
    return text;
}

void TracingDriver::jtag_unload() {
    session_.jtag_unload();
    line("jtag_unload");
    close();
}

void TracingDriver::jtag_set_frequency(std::uint32_t hz) {
    session_.jtag_set_frequency(hz);
    line("jtag_set_frequency hz=" + std::to_string(hz) + ignored());
}

// Work held until now reaches the chain here: a link lost on the way follows the call's line.
void TracingDriver::jtag_flush() {
    session_.jtag_flush();
    line("jtag_flush" + ignored());
    note_lost();
}

std::uint32_t TracingDriver::jtag_tck_ceiling_hz() {
    const std::uint32_t hz = session_.jtag_tck_ceiling_hz();
    line("jtag_tck_ceiling_hz result=" + std::to_string(hz));
    return hz;
}

void TracingDriver::jtag_set_target(const char* text) {
    session_.jtag_set_target(text);
    line("jtag_set_target text=" + session_.target());
}

void TracingDriver::jtag_set_vcd(const char* path) {
    session_.jtag_set_vcd(path);
    line("jtag_set_vcd path=" + std::string(path == nullptr ? "none" : path));
}

}  // namespace tapsmith::sim
