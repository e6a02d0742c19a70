// Session: the simulated adapter behind the driver entry points, from one init_jtag_controller
// to the next: configuration, chain, the adapter's idea of the TAP state, trace and faults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "sim_chain.hpp"
#include "sim_config.hpp"
#include "tap_controller.hpp"
#include "tap_link.hpp"

namespace tapsmith::sim {

// One method per entry point of the driver interface, with the same arguments. Before the
// first init every operation does nothing and io_error() answers 1.
class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts afresh: reads the configuration (the file named by TAPSMITH_SIM when that is set
    // and not empty, else sim-adapter.conf in `library_folder` when it exists, else the default
    // chain), builds the chain with every TAP in Test-Logic-Reset. A configuration that cannot
    // be read or has a faulty line refuses the session: every later operation does nothing,
    // io_error() answers 1 and error_message() names the file and line.
    void init(std::uint8_t port, std::uint16_t speed_code, const std::string& library_folder);
    // With a `remote` line the session connects to that server and every cycle goes there; a
    // server that cannot be reached, closes or answers garbage loses the link (io_error()
    // answers 1 and error_message() says why).
    //
    // Starts afresh with `config` instead of reading a file (for tests of the model).
    void start(const SimConfig& config, std::uint16_t speed_code = 0);

    void configure(std::uint32_t flags);
    void state_jump(std::uint8_t state);
    void state_move(std::uint8_t state);
    void scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture);
    void scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state);
    void scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                 std::uint8_t state);
    void trst(std::uint8_t level);
    void speed(std::uint16_t speed_code);
    std::uint8_t get_state();
    std::uint32_t read_inputs();
    std::uint32_t io_error();
    const char* error_message();

    // The chain, for tests of the model; null before the first start and with a remote TAP.
    const Chain* chain() const { return chain_.get(); }

private:
    // Counts the call; false when the link is down and the call must do nothing.
    bool begin_call();
    bool link_down() const;
    void trace(const std::string& line);
    void clock(bool tms, bool tdi, std::uint8_t* capture = nullptr, std::uint32_t index = 0);
    // Completes the call's cycles on the link.
    void finish_call();
    void move_to(TapState target);
    void shift(std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture, bool leave_at_end);
    void scan(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
              std::uint8_t state);
    void flip_captured(std::uint32_t count, std::uint8_t* capture);
    void refuse(const std::string& why);
    void close_trace();

    SimConfig config_;
    std::unique_ptr<Chain> chain_;
    std::unique_ptr<TapLink> link_;
    std::optional<TapState> believed_state_;  // none: the adapter does not know the TAP's state
    int ones_in_a_row_ = 0;
    bool trst_active_ = false;
    bool initialised_ = false;
    bool refused_ = false;
    std::uint64_t calls_ = 0;
    std::uint32_t flips_left_ = 0;
    std::FILE* trace_ = nullptr;
    std::string error_text_;
};

// The bits of a vector as a hexadecimal number, the first bit shifted being its lowest bit
// (the way SVF writes TDI and TDO); "none" for a null vector.
std::string bits_to_hex(std::uint32_t count, const std::uint8_t* bits);

}  // namespace tapsmith::sim
