// Session: the simulated adapter behind the driver entry points, from one init_jtag_controller
// to the next: configuration, chain and faults, on the driver kit's walker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver.hpp"
#include "sim_chain.hpp"
#include "sim_config.hpp"

namespace tapsmith::sim {

// One member per entry point of the driver interface, with the same name and arguments, each
// adding the faults to what the kit does. Before the first init every operation does nothing
// and jtag_io_error() answers 1, and so again after jtag_unload(). The trace of the calls is
// TracingDriver's, around a session.
class Session final : public driver_kit::Driver {
public:
    // `library_folder`: the last place init_jtag_controller looks for sim-adapter.conf.
    explicit Session(std::string library_folder = {});
    ~Session() override;

    // Starts afresh: reads the configuration (the file named by TAPSMITH_SIM when that is set
    // and not empty, else sim-adapter.conf where the driver kit's find_config_file looks, the
    // last place being `library_folder`, else the default chain), builds the chain with every
    // TAP in Test-Logic-Reset. A configuration that cannot
    // be read or has a faulty line refuses the session: every later operation does nothing,
    // jtag_io_error() answers 1 and jtag_error_message() names the file and line.
    void init(std::uint8_t port, std::uint16_t speed_code, const std::string& library_folder);
    // With a `remote` line the session connects to that server and every cycle goes there; a
    // server that cannot be reached, closes or answers garbage loses the link (jtag_io_error()
    // answers 1 and jtag_error_message() says why).
    //
    // Starts afresh with `config` instead of reading a file (for tests of the model).
    void start(const SimConfig& config, std::uint16_t speed_code = 0);

    void init_jtag_controller(std::uint8_t port, std::uint16_t speed_code) override;
    void jtag_driver_configuration(std::uint32_t flags) override;
    void state_jump(std::uint8_t state) override;
    void state_move(std::uint8_t state) override;
    void scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) override;
    void scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) override;
    void scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                 std::uint8_t state) override;
    void jtag_trst(std::uint8_t level) override;
    std::uint32_t jtag_io_error() override;
    void jtag_speed(std::uint16_t speed_code) override;
    std::uint8_t get_state() override;
    std::uint32_t read_inputs() override;
    const char* jtag_error_message() override;
    // Closes the VCD dump and the link (a remote server is told goodbye).
    void jtag_unload() override;
    void jtag_set_frequency(std::uint32_t hz) override;
    void jtag_set_target(const char* text) override;
    void jtag_set_vcd(const char* path) override;
    // Not counted among the calls of fail_link_after: it clocks nothing of its own.
    void jtag_flush() override;

    // The chain, for tests of the model; null before the first start and with a remote TAP.
    const Chain* chain() const { return chain_.get(); }

    // What the trace tells after a call. Whether the session did not carry the call out (not
    // initialised, refused, its link dropped or lost); whether init refused it, and the message
    // that says why; why the link is lost (empty while it works, or before the first init).
    bool last_call_ignored() const { return !last_call_up_; }
    bool refused() const { return refused_; }
    const std::string& error_text() const { return error_text_; }
    std::string link_problem() const;
    // The trace file the configuration names, empty for none; the target text kept.
    const std::string& trace_file() const { return config_.trace_file; }
    using Driver::target;

private:
    std::unique_ptr<driver_kit::Link> open_link(std::uint8_t port, std::uint16_t speed_code) override;
    // Counts the call; false when the link is down and the call must do nothing.
    bool begin_call();
    bool link_down() const;
    void flip_captured(std::uint32_t count, std::uint8_t* capture);
    void refuse(const std::string& why);

    std::string library_folder_;
    SimConfig config_;
    std::unique_ptr<Chain> chain_;
    bool initialised_ = false;
    bool refused_ = false;
    std::uint64_t calls_ = 0;
    std::uint32_t flips_left_ = 0;
    bool last_call_up_ = false;
    std::string error_text_;
};

}  // namespace tapsmith::sim
