// The simulated adapter: its configuration, links and injected faults around the kit.
#include "sim_session.hpp"

#include "config_file.hpp"
#include "jtag_io/bit_vector.hpp"
#include "jtag_io/driver_library.h"
#include "remote_links.hpp"
#include "tap_link.hpp"

namespace tapsmith::sim {

namespace {

using driver_kit::folder_of;
using jtag_vocabulary::bit_at;

}  // namespace

Session::Session(std::string library_folder)
    : Driver(driver_kit::DriverConfig{"sim-adapter"}), library_folder_(std::move(library_folder)) {}

Session::~Session() {
    // The chain link refers to the chain, which goes before the kit's members.
    disconnect();
}

void Session::refuse(const std::string& why) {
    refused_ = true;
    error_text_ = "sim-adapter: " + why;
}

void Session::start(const SimConfig& config, std::uint16_t speed_code) {
    // The old link goes first, so that a server serving one client at a time is free again.
    disconnect();
    chain_.reset();
    config_ = config;
    if (config_.remote.protocol == RemoteProtocol::None)
        chain_ = std::make_unique<Chain>(config_.devices.empty() ? default_chain() : config_.devices, config_.faults);
    initialised_ = true;
    refused_ = false;
    calls_ = 0;
    flips_left_ = config_.flip_tdo_scans;
    error_text_.clear();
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
void Session::init(std::uint8_t, std::uint16_t speed_code, const std::string& library_folder) {
    const std::string source = driver_kit::find_config_file("TAPSMITH_SIM", "sim-adapter.conf", library_folder);
    SimConfig config;
    std::string problem;
    std::string text;
    if (!source.empty() && driver_kit::read_config_file(source, text, problem))
        parse_config(text, source, folder_of(source), config, problem);
    // A refused session makes no connection (its trace file, when the faulty file named one
    // before the fault, is still written).
    if (!problem.empty()) config.remote = RemoteTarget{};
    start(config, speed_code);
    if (!problem.empty()) refuse(problem);
    calls_ = 1;
}

std::string Session::link_problem() const { return link() != nullptr ? link()->problem() : std::string(); }

bool Session::link_down() const {
    return !initialised_ || refused_ || (config_.fail_link_after > 0 && calls_ > config_.fail_link_after) ||
           link()->lost();
}

bool Session::begin_call() {
    ++calls_;
    last_call_up_ = !link_down();
    return last_call_up_;
}

void Session::flip_captured(std::uint32_t count, std::uint8_t* capture) {
    if (capture == nullptr || flips_left_ == 0) return;
    --flips_left_;
    for (std::uint32_t i = 0; i < count; ++i) jtag_vocabulary::put_bit(capture, i, !bit_at(capture, i));
}

void Session::jtag_driver_configuration(std::uint32_t flags) {
    if (begin_call()) Driver::jtag_driver_configuration(flags);
}

void Session::state_jump(std::uint8_t state) {
    if (begin_call()) Driver::state_jump(state);
}

void Session::state_move(std::uint8_t state) {
    if (begin_call()) Driver::state_move(state);
}

void Session::scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    if (!begin_call()) return;
    Driver::scan_only(count, send, capture);
    flip_captured(count, capture);
}

void Session::scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
    if (begin_call()) Driver::scan_out(kind, count, send, state);
}

void Session::scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                      std::uint8_t state) {
    if (!begin_call()) return;
    Driver::scan_io(kind, count, send, capture, state);
    flip_captured(count, capture);
}

void Session::jtag_trst(std::uint8_t level) {
    if (begin_call()) Driver::jtag_trst(level);
}

void Session::jtag_speed(std::uint16_t speed_code) {
    if (begin_call()) Driver::jtag_speed(speed_code);
}

std::uint8_t Session::get_state() { return begin_call() ? Driver::get_state() : TAPSMITH_STATE_UNDEFINED; }

std::uint32_t Session::read_inputs() {
    begin_call();
    return 0;
}

std::uint32_t Session::jtag_io_error() {
    // A remote server that went away between calls is noticed here, without waiting.
    return begin_call() && Driver::jtag_io_error() == 0 ? 0 : 1;
}

const char* Session::jtag_error_message() {
    begin_call();
    if (vcd_answer_due()) {
        // right after jtag_set_vcd: the kit answers for the dump file
        return Driver::jtag_error_message();
    }
    if (!initialised_) error_text_ = "sim-adapter: the adapter was never initialised";
    else if (!refused_ && link()->lost()) error_text_ = "sim-adapter: " + link()->problem();
    else if (!refused_ && link_down())
        error_text_ = "sim-adapter: the link was dropped after " + std::to_string(config_.fail_link_after) +
                      " calls (fail_link_after = " + std::to_string(config_.fail_link_after) + ")";
    return error_text_.c_str();
}

void Session::jtag_unload() {
    Driver::jtag_unload();
    initialised_ = false;
}

void Session::jtag_set_frequency(std::uint32_t hz) {
    if (begin_call()) Driver::jtag_set_frequency(hz);
}

void Session::jtag_flush() {
    last_call_up_ = !link_down();
    if (last_call_up_) Driver::jtag_flush();
}

void Session::jtag_set_target(const char* text) {
    ++calls_;
    Driver::jtag_set_target(text);
}

void Session::jtag_set_vcd(const char* path) {
    ++calls_;
    Driver::jtag_set_vcd(path);
}

}  // namespace tapsmith::sim
