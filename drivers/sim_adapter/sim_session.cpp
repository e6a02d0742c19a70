// The simulated adapter: TMS sequences for moves and scans, the trace and the injected faults.
#include "sim_session.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tapsmith::sim {

namespace {

constexpr std::uintmax_t max_config_size = 1u << 20;

bool bit_at(const std::uint8_t* bits, std::uint32_t i) { return (bits[i / 8] >> (i % 8) & 1) != 0; }

void set_bit(std::uint8_t* bits, std::uint32_t i, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (i % 8));
    bits[i / 8] = static_cast<std::uint8_t>(value ? bits[i / 8] | mask : bits[i / 8] & ~mask);
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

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

Session::~Session() { close_trace(); }

void Session::close_trace() {
    if (trace_ != nullptr) std::fclose(trace_);
    trace_ = nullptr;
}

void Session::trace(const std::string& line) {
    if (trace_ == nullptr) return;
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
    link_.reset();
    chain_.reset();
    config_ = config;
    if (config_.remote.protocol == RemoteProtocol::None) {
        chain_ = std::make_unique<Chain>(config_.devices.empty() ? default_chain() : config_.devices);
        link_ = std::make_unique<ChainLink>(*chain_);
    }
    believed_state_.reset();
    ones_in_a_row_ = 0;
    trst_active_ = false;
    initialised_ = true;
    refused_ = false;
    calls_ = 0;
    flips_left_ = config_.flip_tdo_scans;
    error_text_.clear();
    // Lines are appended, so that the connections of one run (and of several runs) follow each other.
    if (!config_.trace_file.empty()) trace_ = std::fopen(config_.trace_file.c_str(), "a");
    if (config_.remote.protocol != RemoteProtocol::None)
        link_ = connect_remote(config_.remote, config_.remote_timeout_ms, speed_code);
}

void Session::init(std::uint8_t port, std::uint16_t speed_code, const std::string& library_folder) {
    std::string source;
    const char* named = std::getenv("TAPSMITH_SIM");
    if (named != nullptr && *named != '\0') {
        source = named;
    } else {
        const std::string beside = (library_folder.empty() ? std::string(".") : library_folder) + "/sim-adapter.conf";
        if (std::ifstream(beside).good()) source = beside;
    }

    SimConfig config;
    std::string problem;
    if (!source.empty()) {
        std::ifstream file(source, std::ios::binary);
        std::string text;
        if (file) {
            std::ostringstream content;
            content << file.rdbuf();
            text = content.str();
        }
        if (!file) problem = "cannot read the configuration file " + source;
        else if (text.size() > max_config_size) problem = source + " is larger than 1 MiB";
        else parse_config(text, source, folder_of(source), config, problem);
    }
    // A refused session still writes its trace when the faulty file named one before the fault;
    // it makes no connection.
    if (!problem.empty()) config.remote = RemoteTarget{};
    start(config, speed_code);
    if (!problem.empty()) refuse(problem);
    calls_ = 1;
    trace("init_jtag_controller port=" + std::to_string(port) + " speed=" + std::to_string(speed_code));
    if (refused_) trace("refused: " + error_text_);
    else if (link_->lost()) trace("link lost: " + link_->problem());
}

bool Session::link_down() const {
    return !initialised_ || refused_ || (config_.fail_link_after > 0 && calls_ > config_.fail_link_after) ||
           link_->lost();
}

bool Session::begin_call() {
    ++calls_;
    return !link_down();
}

void Session::clock(bool tms, bool tdi, std::uint8_t* capture, std::uint32_t index) {
    link_->cycle(tms, tdi, capture, index);
    // The adapter knows that a TAP held by TRST stays in Test-Logic-Reset.
    if (trst_active_) return;
    if (believed_state_) {
        believed_state_ = next_tap_state(*believed_state_, tms);
    } else {
        ones_in_a_row_ = tms ? ones_in_a_row_ + 1 : 0;
        if (ones_in_a_row_ >= 5) believed_state_ = TapState::TestLogicReset;
    }
}

void Session::finish_call() {
    if (!link_->flush()) trace("link lost: " + link_->problem());
}

void Session::move_to(TapState target) {
    // Reset is always five TMS ones, whatever the adapter believes; so is any move from an
    // unknown state, which first has to find the TAP.
    if (target == TapState::TestLogicReset || !believed_state_)
        for (int i = 0; i < 5; ++i) clock(true, false);
    const TmsPath path = tms_path(*believed_state_, target);
    for (std::uint8_t i = 0; i < path.length; ++i) clock(path.tms[i], false);
}

void Session::shift(std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture, bool leave_at_end) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool tms = leave_at_end && i + 1 == count;
        clock(tms, send != nullptr && bit_at(send, i), capture, i);
    }
}

void Session::flip_captured(std::uint32_t count, std::uint8_t* capture) {
    if (capture == nullptr || flips_left_ == 0) return;
    --flips_left_;
    for (std::uint32_t i = 0; i < count; ++i) set_bit(capture, i, !bit_at(capture, i));
}

void Session::scan(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                   std::uint8_t state) {
    if (kind == 0) move_to(TapState::ShiftIr);
    else if (kind == 1) move_to(TapState::ShiftDr);
    shift(count, send, capture, true);
    if (const auto end = tap_state_of_code(state)) move_to(*end);
}

void Session::configure(std::uint32_t flags) {
    const bool up = begin_call();
    trace("jtag_driver_configuration flags=" + std::to_string(flags) + (up ? "" : " ignored"));
}

void Session::state_jump(std::uint8_t state) {
    const bool up = begin_call();
    trace("state_jump state=" + std::to_string(state) + (up ? "" : " ignored"));
    if (!up) return;
    believed_state_ = tap_state_of_code(state);
    ones_in_a_row_ = 0;
}

void Session::state_move(std::uint8_t state) {
    const bool up = begin_call();
    trace("state_move state=" + std::to_string(state) + (up ? "" : " ignored"));
    if (!up) return;
    if (const auto target = tap_state_of_code(state)) move_to(*target);
    finish_call();
}

void Session::scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    const bool up = begin_call();
    if (up) {
        // Staying put takes TMS 0 everywhere but in Test-Logic-Reset, which TMS 0 would leave.
        const bool tms = believed_state_ == TapState::TestLogicReset;
        for (std::uint32_t i = 0; i < count; ++i) clock(tms, send != nullptr && bit_at(send, i), capture, i);
        finish_call();
        flip_captured(count, capture);
    }
    trace("scan_only count=" + std::to_string(count) + " send=" + bits_to_hex(count, send) +
          " capture=" + bits_to_hex(count, capture) + (up ? "" : " ignored"));
}

void Session::scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    const bool up = begin_call();
    if (up) {
        scan(kind, count, send, nullptr, state);
        finish_call();
    }
    trace("scan_out kind=" + std::to_string(kind) + " count=" + std::to_string(count) +
          " send=" + bits_to_hex(count, send) + " state=" + std::to_string(state) + (up ? "" : " ignored"));
}

void Session::scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                      std::uint8_t state) {
    const bool up = begin_call();
    if (up) {
        scan(kind, count, send, capture, state);
        finish_call();
        flip_captured(count, capture);
    }
    trace("scan_io kind=" + std::to_string(kind) + " count=" + std::to_string(count) +
          " send=" + bits_to_hex(count, send) + " capture=" + bits_to_hex(count, capture) +
          " state=" + std::to_string(state) + (up ? "" : " ignored"));
}

void Session::trst(std::uint8_t level) {
    const bool up = begin_call();
    trace("jtag_trst level=" + std::to_string(level) + (up ? "" : " ignored"));
    if (!up) return;
    trst_active_ = level != 0;
    link_->set_trst(trst_active_);
    finish_call();
    if (trst_active_) believed_state_ = TapState::TestLogicReset;
}

void Session::speed(std::uint16_t speed_code) {
    const bool up = begin_call();
    trace("jtag_speed speed=" + std::to_string(speed_code) + (up ? "" : " ignored"));
}

std::uint8_t Session::get_state() {
    const bool up = begin_call();
    const std::uint8_t code = up ? code_of_tap_state(believed_state_) : 6;
    trace("get_state result=" + std::to_string(code));
    return code;
}

std::uint32_t Session::read_inputs() {
    begin_call();
    trace("read_inputs result=0");
    return 0;
}

std::uint32_t Session::io_error() {
    // A remote server that went away between calls is noticed here, without waiting.
    const std::uint32_t result = begin_call() && link_->check() ? 0 : 1;
    trace("jtag_io_error result=" + std::to_string(result));
    return result;
}

const char* Session::error_message() {
    begin_call();
    if (!initialised_) error_text_ = "sim-adapter: the adapter was never initialised";
    else if (!refused_ && link_->lost())
        error_text_ = "sim-adapter: " + link_->problem();
    else if (!refused_ && link_down())
        error_text_ = "sim-adapter: the link was dropped after " + std::to_string(config_.fail_link_after) +
                      " calls (fail_link_after = " + std::to_string(config_.fail_link_after) + ")";
    trace("jtag_error_message result=" + error_text_);
    return error_text_.c_str();
}

}  // namespace tapsmith::sim
