// The USB-Blaster engine: the CPLD's two modes over the byte stream of each write, the FT245's
// buffer towards the host, and the simulated chain clocked by TCK.
#include "blaster_engine.hpp"

#include "blaster_protocol.hpp"

namespace tapsmith::usbblaster::testing {

namespace bb = protocol;

EngineUsb::EngineUsb(EngineOptions options) : FtdiEngine(std::move(options)) {}

EngineUsb::~EngineUsb() { close(); }

bool EngineUsb::purge() {
    drop_to_host();
    counters_.purged = true;
    return is_open();
}

bool EngineUsb::set_latency(std::uint8_t milliseconds) {
    counters_.latency_ms = milliseconds;
    return is_open();
}

bool EngineUsb::set_bitmode(std::uint8_t, std::uint8_t mode) {
    if (mode != 0) complain("bit mode " + std::to_string(mode) + " set on the cable's FT245");
    return is_open();
}

bool EngineUsb::take(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (!take_byte(data[i], i)) return false;
    return true;
}

bool EngineUsb::take_byte(std::uint8_t byte, std::size_t position) {
    if (shift_left_ > 0) return shift(byte);
    if ((byte & bb::byte_shift) == 0) return bit_bang(byte);
    const std::uint32_t count = byte & 0x3f;
    if (count == 0) return complain("a byte-shift header with a count of 0");
    if (position % bb::packet_size + 1 + count > bb::packet_size)
        return complain("a byte-shift command of " + std::to_string(count) + " bytes at " +
                        std::to_string(position % bb::packet_size) + " of a USB packet crosses into the next");
    if (!output_enable_) return complain("byte-shift mode with the outputs off");
    if (tck_ || tms_) return complain("byte-shift mode from TCK or TMS high");
    shift_left_ = count;
    shift_read_ = (byte & bb::read) != 0;
    return true;
}

bool EngineUsb::bit_bang(std::uint8_t byte) {
    const bool tck = (byte & bb::tck) != 0;
    const bool tms = (byte & bb::tms) != 0;
    const bool tdi = (byte & bb::tdi) != 0;
    output_enable_ = (byte & bb::output_enable) != 0;
    if (!output_enable_ && tck && !tck_) return complain("TCK raised with the outputs off");
    if (tck && !tck_) {
        tdo_at_rise_ = target_.clock(tms, tdi);
        ++counters_.cycles;
        ++counters_.bit_bang_cycles;
    }
    tck_ = tck;
    tms_ = tms;
    tdi_ = tdi;
    if ((byte & bb::read) == 0) return true;
    // While TCK is high TDO is still what the rising edge sampled; it changes when TCK falls.
    return produce(tck_ ? (tdo_at_rise_ ? bb::tdo : 0) : (target_.tdo() ? bb::tdo : 0));
}

bool EngineUsb::shift(std::uint8_t byte) {
    std::uint8_t in = 0;
    for (int b = 0; b < 8; ++b) {
        tdi_ = (byte >> b & 1) != 0;
        if (target_.clock(false, tdi_)) in = static_cast<std::uint8_t>(in | 1u << b);
        ++counters_.cycles;
    }
    ++counters_.shift_bytes;
    --shift_left_;
    return !shift_read_ || produce(in);
}

bool EngineUsb::produce(std::uint8_t byte) { return FtdiEngine::produce(byte, options_.to_host_buffer, "cable's"); }

}  // namespace tapsmith::usbblaster::testing
