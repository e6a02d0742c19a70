// Driver: the driver interface's entry points over the TAP walker and a link, for every driver
// library built on the kit. A driver supplies its link and its configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "entry_points.hpp"
#include "link.hpp"
#include "tap_walker.hpp"
#include "vcd_link.hpp"
#include "vcd_writer.hpp"

namespace tapsmith::driver_kit {

// What a driver tells the kit about itself.
struct DriverConfig {
    std::string name;                              // starts its messages: "sim-adapter"
    std::uint32_t default_frequency_hz = 1000000;  // TCK when the operator chose no speed (code 0)
};

// One member per entry point of driver_library.h (EntryPoints), with its name and arguments:
// the library's exported functions call them on the library's one Driver, or on a decorator
// around it (see driver_exports.hpp). A driver may add to a member; the kit's own behaviour is:
// - init_jtag_controller drops the old link (so a server serving one client at a time is free
//   again), asks the driver for a new one (open_link) and starts with the TAP state unknown,
//   TRST released and TCK from the speed code;
// - the TAP operations go through the walker; they do nothing while no link is up or once it is
//   lost. The link holds their cycles: the kit calls its flush() only where captured bits are
//   returned (scan_io, scan_only with a capture buffer, both before they return), and its
//   confirm() at jtag_flush and jtag_unload. A driver's link may rely on being flushed nowhere
//   else;
// - jtag_flush completes every cycle held and makes sure the far side has carried them out (the
//   link's confirm(), which waits for one answer where the link sends without waiting);
// - jtag_io_error sends nothing (Tapsmith asks it after every statement): it answers 1 while no
//   link is up, once it is lost (a transfer of held cycles failed), and when check() finds it
//   gone, without waiting; jtag_error_message then says why, after the driver's name;
// - jtag_speed and jtag_set_frequency set TCK through the link; get_state answers the believed
//   state's code; read_inputs answers 0; jtag_driver_configuration is kept for the driver;
//   jtag_tck_ceiling_hz answers the link's tck_ceiling_hz() (0 while no link is up or once it is
//   lost);
// - jtag_set_target keeps the text for the driver (target()); jtag_set_vcd starts or stops the
//   VCD dump of every cycle, and a jtag_error_message asked right after it (no other entry point
//   between) names the file that could not be created and why, or answers empty when it opened;
//   jtag_unload completes the cycles held, closes the dump and drops the link.
class Driver : public EntryPoints {
public:
    explicit Driver(DriverConfig config);
    ~Driver() override;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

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
    void jtag_unload() override;
    void jtag_set_frequency(std::uint32_t hz) override;
    void jtag_set_target(const char* text) override;
    void jtag_set_vcd(const char* path) override;
    void jtag_flush() override;
    std::uint32_t jtag_tck_ceiling_hz() override;

    // Called by the exported entry points before each entry point, with its name: any but
    // jtag_error_message ends the time in which that answers for the dump file.
    // A driver that hands its calls on to another driver hands this on too.
    void entry_point_called(std::string_view name) override {
        if (name != "jtag_error_message") vcd_answer_due_ = false;
    }

protected:
    // The link of a new connection, for the port and speed code of init_jtag_controller (and
    // target()). Never null: a link that could not be made comes back lost, with the reason.
    virtual std::unique_ptr<Link> open_link(std::uint8_t port, std::uint16_t speed_code) = 0;

    // What init_jtag_controller does, for drivers that add to it.
    void connect(std::uint8_t port, std::uint16_t speed_code);
    // Drops the link (closing the VCD dump's part in it); nothing is connected then.
    void disconnect();
    // A link is up and not lost.
    bool link_up() const { return link_ != nullptr && !link_->lost(); }
    // The driver's own link (not the dump's), null while none is up.
    Link* link() const { return link_.get(); }
    const TapWalker& walker() const { return walker_; }
    // Completes the cycles held, captured bits in place; false when the link is lost.
    bool finish();

    // jtag_set_vcd with a path was the last entry point: jtag_error_message answers for the file.
    bool vcd_answer_due() const { return vcd_answer_due_; }

    const DriverConfig& config() const { return config_; }
    const std::string& target() const { return target_; }
    std::uint32_t configuration_flags() const { return flags_; }
    std::uint32_t frequency_hz() const { return frequency_hz_; }

private:
    // Puts the walker on the dump's link while a dump is written, else on the driver's link.
    void attach_walker();
    void apply_frequency(std::uint32_t hz);

    DriverConfig config_;
    std::unique_ptr<Link> link_;
    TapWalker walker_;
    VcdWriter vcd_;
    std::unique_ptr<VcdLink> vcd_link_;
    std::string target_;
    std::uint32_t flags_ = 0;
    std::uint32_t frequency_hz_;
    std::string error_text_;
    std::string vcd_problem_;  // the dump file that could not be created, and why; empty: it opened
    bool vcd_answer_due_ = false;
};

}  // namespace tapsmith::driver_kit
