// Adapter: the connection to the JTAG adapter's driver library and its checked operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jtag_io/driver_loader.hpp"
#include "jtag_io/jtag_vocabulary.h"
#include "run/operator_questions.hpp"
#include "run/options_source.hpp"

namespace tapsmith::jtag_io {

// `connection_state` while no adapter is connected.
inline constexpr std::uint8_t connection_not_connected = 5;
// Why a signal dump asked of a library without the entry point was not written.
inline constexpr std::string_view no_jtag_set_vcd = "the driver library has no jtag_set_vcd";

// Owns the connection (the loaded driver library and its entry points). Lives as long as the
// program; a connection outlasts passes and runs until the link is lost, the adapter goes, or a
// pass or reading of the chain begins with options that name another adapter (follow_options).
//
// The connection is made lazily, by the first operation or error check of an execute pass,
// for the Device, Port, TCK and Target of the options at that moment. The Device's row of
// run::device_table gives the device kind, the library, its least version and the configuration
// flags; with no Device chosen nothing is tried and nothing is shown. The scan engine calls
// nothing here in the syntax-check pass, so that pass never reaches the library.
//
// Failures are shown through the operator's message box, in the order they happen: "Unknown device
// specified", "Internal Error 42", the library's path + " Does not contain version information,
// Aborting . . .", "Internal Error 46", "Appropriate driver NOT FOUND", one "DLL ... ERROR" per
// missing entry point in binding order, and "Connection to TARGET has been lost".
//
// A library that lacks any of the twelve entry points is refused: each missing one is
// reported, the library is released and the state stays not connected, so the next operation
// tries again (with the same messages). A connection with holes would let a pass run on with
// operations silently skipped (a missing scan_io leaves the captured bits of the previous scan
// to be compared), so no entry point is ever called on a refused library. The optional entry
// points (jtag_error_message, jtag_unload, jtag_set_frequency, jtag_set_target, jtag_set_vcd,
// jtag_flush, jtag_tck_ceiling_hz) are bound when present and not reported when missing. A
// library whose init_jtag_controller was called gets jtag_unload, when it has it, once before it
// is released.
//
// All members run on the one thread that runs the player; the message boxes suspend it.
class Adapter {
public:
    // Loads the driver libraries from the running executable's folder. `events` shows the
    // adapter's messages and asks its question; `options` gives Device, Port and TCK when the
    // adapter connects. Both must outlive the adapter.
    Adapter(run::OperatorQuestions& events, const run::OptionsSource& options);
    // Loads the driver libraries through `loader`, which must outlive the adapter.
    Adapter(run::OperatorQuestions& events, const run::OptionsSource& options, DriverLoader& loader);
    // Releases the library if one is loaded.
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // True when `library`'s file version is at least the minimum (compared as unsigned halves,
    // the most significant first). No library: false, nothing shown. Shows "Internal Error 42"
    // when its path cannot be obtained, the path message when the file has no version
    // information.
    bool driver_version_ok(const LoadedDriver* library, std::uint32_t minimum_most_significant,
                           std::uint32_t minimum_least_significant);
    // Loads, checks, binds and initialises the library of device kind `kind` (a device table
    // row's); called only while not connected. connection_state() tells the outcome.
    void adapter_connect(std::uint8_t kind, std::uint8_t port, std::uint16_t speed_code);
    // Connects when not connected (from the Device list, then state_jump 6); true when connected.
    bool adapter_ensure_connected();
    // Called where a run begins to use the adapter (an execute pass, a reading of the chain),
    // never within one: when the options' Device, Port, TCK or Target differ from what the open
    // connection was made with, the connection is released (jtag_unload, then the library), so
    // that the next operation connects with the current choices. No connection, or the same
    // choices: nothing; a connection thus lasts across passes while the options stand.
    void follow_options();
    // Nonzero once the link is lost; 0 while not connected. Connects first
    // when not connected.
    std::uint32_t adapter_check_error();
    // After a scan whose captured bits are to be compared: true when the connected library
    // says the link is lost (jtag_io_error nonzero), so those bits were never read. False
    // while not connected; never connects.
    bool link_lost();
    // Drops the connection (releasing the library) and tells the operator. When the library
    // offers jtag_error_message with a text, that text is shown first.
    void adapter_connection_lost();
    // The gate of the checked wrappers: true. Nothing holds TRST active between operations
    // (TRST ON goes to the library at once), so no operation waits on it and the hidden TRST
    // warning option never asks; the syntax-check pass never reaches the wrappers.
    bool trst_scan_permitted() const { return true; }

    // The checked wrappers: each gates, connects if needed, then calls the entry point of the
    // same name without the prefix with its own arguments; otherwise it does nothing.
    void adapter_state_move(std::uint8_t state);
    void adapter_state_jump(std::uint8_t state);
    void adapter_scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture);
    void adapter_scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t end_state);
    void adapter_scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                         std::uint8_t end_state);
    void adapter_trst(std::uint8_t level);
    // jtag_set_frequency, gated and connecting like the wrappers above: true when called, false
    // having done nothing when the library lacks it (or the wrapper is gated off).
    bool set_frequency(std::uint32_t hz);
    // The text that the next adapter_connect hands to jtag_set_target (when the library has it)
    // before init_jtag_controller; empty: none is handed. adapter_ensure_connected sets it from
    // the options' Target.
    void set_driver_target(std::string text) { driver_target_ = std::move(text); }
    // The signal dump of an execute pass: `path` (empty: none) goes to the library's
    // jtag_set_vcd, now when connected, else at the connection, before init_jtag_controller.
    void start_signal_dump(std::string path);
    // Ends the pass's dump: the library closes the file (jtag_set_vcd with null). When a dump
    // was asked for and none was written, why: no_jtag_set_vcd, or the library's answer to
    // jtag_error_message right after jtag_set_vcd (the file and the reason); else empty.
    std::string stop_signal_dump();
    // TCK speed code 1 ("6 Mhz.") to 8 ("1 Khz.") through jtag_speed.
    void set_speed(std::uint16_t speed_code);
    // The work the connected library holds goes to the wire, and is done there on return
    // (jtag_flush). Never connects; nothing while not connected or when the library has no
    // jtag_flush, whose calls are done when they return.
    void flush();
    // The highest TCK the connected library says its adapter clocks at now (jtag_tck_ceiling_hz);
    // 0 when it does not know, has no such entry point, or while not connected. Never connects.
    std::uint32_t tck_ceiling_hz() const {
        return connection_state_ != connection_not_connected && entry_points_.jtag_tck_ceiling_hz != nullptr
                   ? entry_points_.jtag_tck_ceiling_hz()
                   : 0;
    }
    // True while a connected library has jtag_flush: it may hold the work of earlier calls.
    bool streams() const {
        return connection_state_ != connection_not_connected && entry_points_.jtag_flush != nullptr;
    }
    // The device kind of the connected row while connected, connection_not_connected otherwise.
    std::uint8_t connection_state() const { return connection_state_; }

    // True once any of the messages above has been shown (driver not found or refused, an
    // entry point missing, the link lost) since construction or the last clear. A front end
    // reads it after a run: a pass that showed one did not program the target.
    bool message_shown() const { return message_shown_; }
    void clear_message_shown() { message_shown_ = false; }
    // The texts of those messages shown since construction or the last clear_messages(), each
    // text once, in the order first shown (a refused library shows its messages at every
    // attempt to connect). A pass's report ends with them.
    const std::vector<std::string>& messages() const { return messages_; }
    void clear_messages() { messages_.clear(); }

private:
    // What a connection is made with: the device kind, port, speed code and target text.
    struct Choice {
        std::uint8_t kind = connection_not_connected;
        std::uint8_t port = 0;
        std::uint16_t speed_code = 0;
        std::string target;
        bool operator==(const Choice&) const = default;
    };
    // The choice of the options at this moment; kind connection_not_connected with no Device.
    Choice options_choice() const;
    void show(std::string_view text);
    void release_library();
    // Binds every entry point in binding order, reporting each missing one; false if any is.
    bool bind_entry_points();
    // Hands the dump path to the connected library, or notes that it cannot take one.
    void hand_over_signal_dump();

    run::OperatorQuestions& events_;
    const run::OptionsSource& options_;
    std::unique_ptr<DriverLoader> own_loader_;
    DriverLoader& loader_;
    std::unique_ptr<LoadedDriver> library_;
    DriverEntryPoints entry_points_;
    std::uint8_t connection_state_ = connection_not_connected;
    bool message_shown_ = false;
    std::vector<std::string> messages_;
    // Set once init_jtag_controller has been called on the loaded library: jtag_unload is due.
    bool unload_due_ = false;
    std::string driver_target_;
    // What the open connection was made with; meaningful while connected.
    Choice connected_with_;
    std::string dump_path_;
    std::string dump_problem_;
};

}  // namespace tapsmith::jtag_io
