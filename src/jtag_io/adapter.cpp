// Adapter: lazy connection, version check, binding, the checked wrappers and the composite scan.
#include "jtag_io/adapter.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "run/device_table.hpp"

namespace tapsmith::jtag_io {

namespace {

static_assert(run::device_of_kind(connection_not_connected) == nullptr, "no device connects as \"not connected\"");

using jtag_vocabulary::adapter_undefined;
constexpr std::size_t max_library_message = 1024;

template <typename Fn>
bool bind(const LoadedDriver& library, Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(library.entry_point(name));
    return slot != nullptr;
}

}  // namespace

Adapter::Adapter(run::OperatorQuestions& events, const run::OptionsSource& options)
    : events_(events), options_(options), own_loader_(std::make_unique<FolderDriverLoader>()), loader_(*own_loader_) {}

Adapter::Adapter(run::OperatorQuestions& events, const run::OptionsSource& options, DriverLoader& loader)
    : events_(events), options_(options), loader_(loader) {}

Adapter::~Adapter() { release_library(); }

void Adapter::show(std::string_view text) {
    message_shown_ = true;
    if (std::find(messages_.begin(), messages_.end(), text) == messages_.end()) messages_.emplace_back(text);
    events_.show_message(run::MessageKind::Error, text);
}

void Adapter::release_library() {
    if (unload_due_ && entry_points_.jtag_unload != nullptr) entry_points_.jtag_unload();
    unload_due_ = false;
    entry_points_ = DriverEntryPoints{};
    library_.reset();
}

bool Adapter::driver_version_ok(const LoadedDriver* library, std::uint32_t minimum_most_significant,
                                std::uint32_t minimum_least_significant) {
    if (library == nullptr) return false;
    const auto path = library->full_path();
    if (!path) {
        show("Internal Error 42");
        return false;
    }
    const auto version = library->file_version();
    if (!version) {
        show(*path + " Does not contain version information, Aborting . . .");
        return false;
    }
    return *version >= platform::FileVersion{minimum_most_significant, minimum_least_significant};
}

bool Adapter::bind_entry_points() {
    const LoadedDriver& lib = *library_;
    DriverEntryPoints& e = entry_points_;
    bool complete = true;
    const auto report = [&](bool found, const char* message) {
        if (!found && message != nullptr) {
            show(message);
            complete = false;
        }
    };
    // Every entry point in binding order; a required one that is missing is reported.
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) report(bind(lib, e.name, #name), missing);
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
    return complete;
}

void Adapter::adapter_connect(std::uint8_t kind, std::uint8_t port, std::uint16_t speed_code) {
    if (connection_state_ != connection_not_connected) return;
    const run::DeviceRow* device = run::device_of_kind(kind);
    if (device == nullptr) show("Unknown device specified");
    else library_ = loader_.load(std::string(device->library));

    if (library_ &&
        !driver_version_ok(library_.get(), device->minimum_most_significant, device->minimum_least_significant)) {
        release_library();
        show("Internal Error 46");
    }
    if (!library_) {
        show("Appropriate driver NOT FOUND");
        return;
    }
    if (!bind_entry_points()) {
        release_library();
        return;
    }
    if (!driver_target_.empty() && entry_points_.jtag_set_target != nullptr)
        entry_points_.jtag_set_target(driver_target_.c_str());
    hand_over_signal_dump();
    entry_points_.init_jtag_controller(port, speed_code);
    unload_due_ = true;
    entry_points_.jtag_driver_configuration(device->configuration_flags);
    connection_state_ = kind;
    connected_with_ = {kind, port, speed_code, driver_target_};
}

Adapter::Choice Adapter::options_choice() const {
    const run::RunOptions& options = options_.options();
    Choice c;
    const run::DeviceRow* device = run::device_row(options.device);
    if (device == nullptr) return c;
    c.kind = device->kind;
    // No Port chosen gives port 255; no TCK chosen gives speed code 0.
    c.port = static_cast<std::uint8_t>(options.port);
    c.speed_code = run::speed_code(options.tck);
    c.target = options.target;
    return c;
}

bool Adapter::adapter_ensure_connected() {
    if (connection_state_ == connection_not_connected) {
        Choice c = options_choice();
        if (c.kind == connection_not_connected) return false;
        driver_target_ = std::move(c.target);
        adapter_connect(c.kind, c.port, c.speed_code);
        if (connection_state_ != connection_not_connected) adapter_state_jump(adapter_undefined);
    }
    return connection_state_ != connection_not_connected;
}

void Adapter::follow_options() {
    if (connection_state_ == connection_not_connected || options_choice() == connected_with_) return;
    connection_state_ = connection_not_connected;
    release_library();
}

std::uint32_t Adapter::adapter_check_error() {
    if (!adapter_ensure_connected() || entry_points_.jtag_io_error == nullptr) return 0;
    return entry_points_.jtag_io_error();
}

bool Adapter::link_lost() {
    return connection_state_ != connection_not_connected && entry_points_.jtag_io_error != nullptr &&
           entry_points_.jtag_io_error() != 0;
}

void Adapter::adapter_connection_lost() {
    std::string library_message;
    if (connection_state_ != connection_not_connected) {
        if (entry_points_.jtag_error_message != nullptr) {
            const char* text = entry_points_.jtag_error_message();
            if (text != nullptr) library_message.assign(text, ::strnlen(text, max_library_message));
        }
        connection_state_ = connection_not_connected;
        release_library();
    }
    if (!library_message.empty()) show(library_message);
    show("Connection to TARGET has been lost");
}

void Adapter::adapter_state_move(std::uint8_t state) {
    if (trst_scan_permitted() && adapter_ensure_connected() && entry_points_.state_move != nullptr)
        entry_points_.state_move(state);
}

void Adapter::adapter_state_jump(std::uint8_t state) {
    if (trst_scan_permitted() && adapter_ensure_connected() && entry_points_.state_jump != nullptr)
        entry_points_.state_jump(state);
}

void Adapter::adapter_scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
    if (trst_scan_permitted() && adapter_ensure_connected() && entry_points_.scan_only != nullptr)
        entry_points_.scan_only(count, send, capture);
}

void Adapter::adapter_scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send,
                               std::uint8_t end_state) {
    if (trst_scan_permitted() && adapter_ensure_connected() && entry_points_.scan_out != nullptr)
        entry_points_.scan_out(kind, count, send, end_state);
}

void Adapter::adapter_scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                              std::uint8_t end_state) {
    if (trst_scan_permitted() && adapter_ensure_connected() && entry_points_.scan_io != nullptr)
        entry_points_.scan_io(kind, count, send, capture, end_state);
}

void Adapter::adapter_trst(std::uint8_t level) {
    if (adapter_ensure_connected() && entry_points_.jtag_trst != nullptr) entry_points_.jtag_trst(level);
}

bool Adapter::set_frequency(std::uint32_t hz) {
    if (!adapter_ensure_connected() || entry_points_.jtag_set_frequency == nullptr) return false;
    entry_points_.jtag_set_frequency(hz);
    return true;
}

void Adapter::start_signal_dump(std::string path) {
    dump_path_ = std::move(path);
    dump_problem_.clear();
    if (connection_state_ != connection_not_connected) hand_over_signal_dump();
}

void Adapter::hand_over_signal_dump() {
    if (dump_path_.empty()) return;
    if (entry_points_.jtag_set_vcd == nullptr) {
        dump_problem_ = no_jtag_set_vcd;
        return;
    }
    entry_points_.jtag_set_vcd(dump_path_.c_str());
    dump_problem_.clear();
    // Asked right after, the library names the file it could not create; empty: it opened.
    if (entry_points_.jtag_error_message != nullptr) {
        const char* text = entry_points_.jtag_error_message();
        if (text != nullptr) dump_problem_.assign(text, ::strnlen(text, max_library_message));
    }
}

std::string Adapter::stop_signal_dump() {
    if (!dump_path_.empty() && connection_state_ != connection_not_connected && entry_points_.jtag_set_vcd != nullptr)
        entry_points_.jtag_set_vcd(nullptr);
    dump_path_.clear();
    return std::exchange(dump_problem_, std::string());
}

void Adapter::flush() {
    if (streams()) entry_points_.jtag_flush();
}

void Adapter::set_speed(std::uint16_t speed_code) {
    if (adapter_ensure_connected() && entry_points_.jtag_speed != nullptr) entry_points_.jtag_speed(speed_code);
}

}  // namespace tapsmith::jtag_io
