// Adapter: placeholder until the driver library connection lands; no operation reaches
// hardware and the error check always answers 0.
#include "jtag_io/adapter.hpp"

namespace tapsmith::jtag_io {

Adapter::Adapter(svf::Host& host) : host_(host) {}
Adapter::~Adapter() = default;

std::uint32_t Adapter::adapter_check_error() { return 0; }
void Adapter::adapter_connection_lost() {
    host_.show_message(svf::MessageKind::Error, "Connection to TARGET has been lost");
}
void Adapter::adapter_state_move(std::uint8_t) {}
void Adapter::adapter_scan_only(std::uint16_t, const std::uint8_t*, std::uint8_t*) {}
void Adapter::adapter_scan_out(std::uint8_t, std::uint16_t, const std::uint8_t*, std::uint8_t) {}
void Adapter::adapter_scan_io(std::uint8_t, std::uint32_t, const std::uint8_t*, std::uint8_t*,
                              std::uint8_t) {}
void Adapter::adapter_trst(std::uint8_t) {}
void Adapter::adapter_scan(std::uint8_t, std::uint16_t, const std::uint8_t*, std::uint8_t*,
                           std::uint32_t, const std::uint8_t*, std::uint8_t*, std::uint16_t,
                           const std::uint8_t*, std::uint8_t*, std::uint8_t) {}

}  // namespace tapsmith::jtag_io
