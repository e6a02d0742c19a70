// The simulated adapter: its configuration, links, trace and injected faults around the kit.
#include "sim_session.hpp"

#include "bits.hpp"
#include "config_file.hpp"
#include "jtag_io/driver_library.h"
#include "remote_links.hpp"
#include "tap_link.hpp"

namespace tapsmith::sim {

namespace {

// Trace lines of calls made before a trace was open, kept for the next connection's trace.
constexpr std::size_t max_early_lines = 8;

using driver_kit::bit_at;
using driver_kit::folder_of;

}  // namespace

std::string bits_to_hex(std::uint32_t count, const std::uint8_t* bits) {
    if (bits == nullptr) return "none";
    static const char digits[] = "0123456789ABCDEF";
    const std::uint32_t nibbles = (count + 3) / 4;
    std::string hex(nibbles, '0');
    for (std::uint32_t n = 0; n < nibbles; ++n) {
        unsigned value = 0;
        for (std::uint32_t b = 0; b < 4 && n * 4 + b < count; ++b)
            if (bit_at(bits, n * 4 + b)) value |= 1u << b;
        hex[nibbles - 1 - n] = digits[value];
    }
    return hex;
}

Session::Session(std::string library_folder)
    : Driver(driver_kit::DriverConfig{"sim-adapter"}), library_folder_(std::move(library_folder)) {}

Session::~Session() {
    close_trace();
    // The chain link refers to the chain, which goes before the kit's members.
    disconnect();
}

void Session::close_trace() {
    if (trace_ != nullptr) std::fclose(trace_);
    trace_ = nullptr;
}

void Session::trace(const std::string& line) {
    if (trace_ == nullptr) {
        if (early_lines_.size() < max_early_lines) early_lines_.push_back(line);
        return;
    }
    std::fputs(line.c_str(), trace_);
    std::fputc('\n', trace_);
    std::fflush(trace_);
}

void Session::refuse(const std::string& why) {
    refused_ = true;
    error_text_ = "sim-adapter: " + why;
}

void Session::start(const SimConfig& config, std::uint16_t speed_code) {
    close_trace();
    // The old link goes first, so that a server serving one client at a time is free again.
    disconnect();
    chain_.reset();
    config_ = config;
    if (config_.remote.protocol == RemoteProtocol::None)
        chain_ = std::make_unique<Chain>(config_.devices.empty() ? default_chain() : config_.devices);
    initialised_ = true;
    refused_ = false;
    calls_ = 0;
    flips_left_ = config_.flip_tdo_scans;
    error_text_.clear();
    // Lines are appended, so that the connections of one run (and of several runs) follow each other.
    if (!config_.trace_file.empty()) trace_ = std::fopen(config_.trace_file.c_str(), "a");
    connect(0, speed_code);
}

std::unique_ptr<driver_kit::Link> Session::open_link(std::uint8_t, std::uint16_t) {
    if (config_.remote.protocol != RemoteProtocol::None)
        return network::connect_remote(config_.remote, config_.remote_timeout_ms);
    return std::make_unique<ChainLink>(*chain_);
}

void Session::init_jtag_controller(std::uint8_t port, std::uint16_t speed_code) {
    init(port, speed_code, library_folder_);
}
void Session::init(std::uint8_t port, std::uint16_t speed_code, const std::string& library_folder) {
    const std::string source = driver_kit::find_config_file("TAPSMITH_SIM", "sim-adapter.conf", library_folder);
    SimConfig config;
    std::string problem;
    std::string text;
    if (!source.empty() && driver_kit::read_config_file(source, text, problem))
        parse_config(text, source, folder_of(source), config, problem);
    // A refused session still writes its trace when the faulty file named one before the fault;
    // it makes no connection.
    if (!problem.empty()) config.remote = RemoteTarget{};
    start(config, speed_code);
    if (!problem.empty()) refuse(problem);
    calls_ = 1;
    // Calls made before the trace was open come first, in their order.
    const std::vector<std::string> early = std::move(early_lines_);
    early_lines_.clear();
    for (const std::string& line : early) trace(line);
    trace("init_jtag_controller port=" + std::to_string(port) + " speed=" + std::to_string(speed_code));
    if (refused_) trace("refused: " + error_text_);
    else if (link()->lost()) trace("link lost: " + link()->problem());
}

bool Session::link_down() const {
    return !initialised_ || refused_ || (config_.fail_link_after > 0 && calls_ > config_.fail_link_after) ||
           link()->lost();
}

bool Session::begin_call() {
    ++calls_;
    return !link_down();
}

void Session::note_lost() {
    if (link()->lost()) trace("link lost: " + link()->problem());
}

void Session::flip_captured(std::uint32_t count, std::uint8_t* capture) {
    if (capture == nullptr || flips_left_ == 0) return;
    --flips_left_;
    for (std::uint32_t i = 0; i < count; ++i) driver_kit::put_bit(capture, i, !bit_at(capture, i));
}

void Session::jtag_driver_configuration(std::uint32_t flags) {
    const bool up = begin_call();
    trace("jtag_driver_configuration flags=" + std::to_string(flags) + (up ? "" : " ignored"));
    if (up) Driver::jtag_driver_configuration(flags);
}

void Session::state_jump(std::uint8_t state) {
    const bool up = begin_call();
    trace("state_jump state=" + std::to_string(state) + (up ? "" : " ignored"));
    if (up) Driver::state_jump(state);
}

void Session::state_move(std::uint8_t state) {
    const bool up = begin_call();
    trace("state_move state=" + std::to_string(state) + (up ? "" : " ignored"));
    if (!up) return;
    Driver::state_move(state);
    note_lost();
}

void Session::scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    const bool up = begin_call();
    if (up) {
        Driver::scan_only(count, send, capture);
        note_lost();
        flip_captured(count, capture);
    }
    trace("scan_only count=" + std::to_string(count) + " send=" + bits_to_hex(count, send) +
          " capture=" + bits_to_hex(count, capture) + (up ? "" : " ignored"));
}

void Session::scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    const bool up = begin_call();
    if (up) {
        Driver::scan_out(kind, count, send, state);
        note_lost();
    }
    trace("scan_out kind=" + std::to_string(kind) + " count=" + std::to_string(count) +
          " send=" + bits_to_hex(count, send) + " state=" + std::to_string(state) + (up ? "" : " ignored"));
}

void Session::scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                      std::uint8_t state) {
    const bool up = begin_call();
    if (up) {
        Driver::scan_io(kind, count, send, capture, state);
        note_lost();
        flip_captured(count, capture);
    }
    trace("scan_io kind=" + std::to_string(kind) + " count=" + std::to_string(count) +
          " send=" + bits_to_hex(count, send) + " capture=" + bits_to_hex(count, capture) +
          " state=" + std::to_string(state) + (up ? "" : " ignored"));
}

void Session::jtag_trst(std::uint8_t level) {
    const bool up = begin_call();
    trace("jtag_trst level=" + std::to_string(level) + (up ? "" : " ignored"));
    if (!up) return;
    Driver::jtag_trst(level);
    note_lost();
}

void Session::jtag_speed(std::uint16_t speed_code) {
    const bool up = begin_call();
    trace("jtag_speed speed=" + std::to_string(speed_code) + (up ? "" : " ignored"));
    if (up) Driver::jtag_speed(speed_code);
}

std::uint8_t Session::get_state() {
    const bool up = begin_call();
    const std::uint8_t code = up ? Driver::get_state() : TAPSMITH_STATE_UNDEFINED;
    trace("get_state result=" + std::to_string(code));
    return code;
}

std::uint32_t Session::read_inputs() {
    begin_call();
    trace("read_inputs result=0");
    return 0;
}

std::uint32_t Session::jtag_io_error() {
    // A remote server that went away between calls is noticed here, without waiting.
    const std::uint32_t result = begin_call() && Driver::jtag_io_error() == 0 ? 0 : 1;
    trace("jtag_io_error result=" + std::to_string(result));
    return result;
}

const char* Session::jtag_error_message() {
    begin_call();
    if (vcd_answer_due()) {
        // right after jtag_set_vcd: the kit answers for the dump file
        const char* text = Driver::jtag_error_message();
        trace("jtag_error_message result=" + std::string(text));
        return text;
    }
    if (!initialised_) error_text_ = "sim-adapter: the adapter was never initialised";
    else if (!refused_ && link()->lost())
        error_text_ = "sim-adapter: " + link()->problem();
    else if (!refused_ && link_down())
        error_text_ = "sim-adapter: the link was dropped after " + std::to_string(config_.fail_link_after) +
                      " calls (fail_link_after = " + std::to_string(config_.fail_link_after) + ")";
    trace("jtag_error_message result=" + error_text_);
    return error_text_.c_str();
}

void Session::jtag_unload() {
    trace("jtag_unload");
    Driver::jtag_unload();
    close_trace();
    initialised_ = false;
}

void Session::jtag_set_frequency(std::uint32_t hz) {
    const bool up = begin_call();
    trace("jtag_set_frequency hz=" + std::to_string(hz) + (up ? "" : " ignored"));
    if (up) Driver::jtag_set_frequency(hz);
}

void Session::jtag_set_target(const char* text) {
    ++calls_;
    Driver::jtag_set_target(text);
    trace("jtag_set_target text=" + target());
}

void Session::jtag_set_vcd(const char* path) {
    ++calls_;
    trace("jtag_set_vcd path=" + std::string(path == nullptr ? "none" : path));
    Driver::jtag_set_vcd(path);
}

}  // namespace tapsmith::sim
