// Adapter: the connection to the JTAG adapter's driver library and its checked operations.
#pragma once

#include <cstdint>

#include "svf_player/host.hpp"

namespace tapsmith::jtag_io {

// Owns the connection (the loaded driver library and its entry points). Lives as long as
// the program; a connection outlasts passes and runs until the link is lost.
//
// Every operation does nothing while the player's syntax_pass flag is set.
class Adapter {
public:
    explicit Adapter(svf::Host& host);
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // The player's syntax_pass flag, read by the gate of every operation.
    void set_syntax_pass_flag(const bool* syntax_pass) { syntax_pass_ = syntax_pass; }

    // Nonzero once the link is lost; connects first when not connected (execute pass only).
    std::uint32_t adapter_check_error();
    // Drops the connection and tells the operator.
    void adapter_connection_lost();

    void adapter_state_move(std::uint8_t state);
    void adapter_scan_only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture);
    void adapter_scan_out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send,
                          std::uint8_t end_state);
    void adapter_scan_io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send,
                         std::uint8_t* capture, std::uint8_t end_state);
    void adapter_trst(std::uint8_t level);
    void adapter_scan(std::uint8_t select, std::uint16_t header_count, const std::uint8_t* header_send,
                      std::uint8_t* header_capture, std::uint32_t data_count,
                      const std::uint8_t* data_send, std::uint8_t* data_capture,
                      std::uint16_t trailer_count, const std::uint8_t* trailer_send,
                      std::uint8_t* trailer_capture, std::uint8_t end_state);

private:
    bool syntax_pass() const { return syntax_pass_ != nullptr && *syntax_pass_; }

    svf::Host& host_;
    const bool* syntax_pass_ = nullptr;
};

}  // namespace tapsmith::jtag_io
