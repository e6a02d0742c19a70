// The MPSSE command processor of the test engine: commands as AN_108 describes them, the
// chip's buffer towards the host, and the simulated chain clocked by TCK.
#include "mpsse_engine.hpp"

#include <algorithm>

#include "mpsse.hpp"

namespace tapsmith::ftdi::testing {

namespace {

// The chip's buffer towards the host, from the data sheets.
std::size_t buffer_of(usb::FtdiChip chip) {
    switch (chip) {
    case usb::FtdiChip::Ft2232h: return 4096;
    case usb::FtdiChip::Ft4232h: return 2048;
    default: return 1024;
    }
}

bool h_only(std::uint8_t c) {
    return c == 0x8a || c == 0x8b || c == 0x8c || c == 0x8d || c == 0x8e || c == 0x8f || c == 0x96 || c == 0x97;
}

}  // namespace

bool read_mpsse_engine_settings(const char* env_name, EngineOptions& options, std::string& problem) {
    const auto trst_pin = [&](std::string_view key, std::string_view value) -> std::string {
        const auto n = driver_kit::parse_number(value);
        if (key != "trst_pin" || !n || *n > 0xffff) return "unknown key or bad value";
        options.trst_pin = static_cast<std::uint16_t>(*n);
        return {};
    };
    return tapsmith::testing::read_ftdi_engine_settings(env_name, options, trst_pin, problem);
}

EngineUsb::EngineUsb(EngineOptions options) : FtdiEngine(std::move(options)) {}

EngineUsb::~EngineUsb() { close(); }

bool EngineUsb::purge() {
    pending_.clear();
    drop_to_host();
    return is_open();
}

bool EngineUsb::set_latency(std::uint8_t milliseconds) {
    latency_ms_ = milliseconds;
    return is_open();
}

bool EngineUsb::set_bitmode(std::uint8_t, std::uint8_t mode) {
    mpsse_ = mode == usb::bitmode_mpsse;
    return is_open();
}

bool EngineUsb::accepts_write(std::size_t size) {
    if (!mpsse_) return complain("write before MPSSE mode");
    if (size > 65536) return complain("a write of " + std::to_string(size) + " bytes");
    return true;
}

void EngineUsb::send_on() {
    if (has_sent_on() || !has_data_waiting()) return;
    wait_a_millisecond();
    if (++waited_ms_ >= latency_ms_) send_all();
}

std::size_t EngineUsb::command_length(std::size_t at) const {
    const std::size_t have = pending_.size() - at;
    const std::uint8_t* p = pending_.data() + at;
    const std::uint8_t c = p[0];
    std::size_t need = 1;
    switch (c) {
    case mpsse::bytes_out:
    case mpsse::bytes_inout: need = have >= 3 ? 3 + (p[1] | p[2] << 8) + 1u : 3; break;
    case mpsse::bytes_in:
    case mpsse::set_low:
    case mpsse::set_high:
    case mpsse::set_divisor:
    case mpsse::clock_bytes: need = 3; break;
    case mpsse::bits_out:
    case mpsse::bits_inout:
    case mpsse::tms_out:
    case mpsse::tms_inout: need = 3; break;
    case mpsse::bits_in:
    case mpsse::clock_bits: need = 2; break;
    default: need = 1; break;
    }
    if (!options_.knows_h_commands && h_only(c)) need = 1;
    return have >= need ? need : 0;
}

bool EngineUsb::take(const std::uint8_t* data, std::size_t size) {
    pending_.insert(pending_.end(), data, data + size);
    std::size_t at = 0;
    while (at < pending_.size()) {
        const std::size_t n = command_length(at);
        if (n == 0) break;
        if (!execute(pending_.data() + at)) return false;
        at += n;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool EngineUsb::produce(std::uint8_t byte) { return FtdiEngine::produce(byte, buffer_of(options_.chip), "chip's"); }

void EngineUsb::apply_pins() {
    const std::uint16_t pin = options_.trst_pin;
    const bool active = pin != 0 && (direction_ & pin) == pin && (value_ & pin) == 0;
    if (active == trst_active_) return;
    trst_active_ = active;
    target_.set_trst(active);
}

bool EngineUsb::clock(bool tms, bool tdi, bool& tdo) {
    if ((direction_ & 0x0f) != 0x0b) return complain("TCK, TDI and TMS are not outputs, or TDO is not an input");
    if (divide_by_5_ || adaptive_ || three_phase_ || loopback_)
        return complain("clocking with divide-by-5, adaptive or 3-phase clocking, or loopback on");
    tdo = target_.clock(tms, tdi);
    ++counters_.cycles;
    value_ = static_cast<std::uint16_t>((value_ & ~(mpsse::pin_tms | mpsse::pin_tdi)) | (tms ? mpsse::pin_tms : 0) |
                                        (tdi ? mpsse::pin_tdi : 0));
    return true;
}

bool EngineUsb::execute(const std::uint8_t* c) {
    const std::uint8_t op = c[0];
    if (!options_.knows_h_commands && h_only(op)) return produce(mpsse::bad_command) && produce(op);
    const bool tms_pin = (value_ & mpsse::pin_tms) != 0;
    bool tdo = false;
    switch (op) {
    case mpsse::bytes_out:
    case mpsse::bytes_inout:
    case mpsse::bytes_in: {
        const std::size_t n = (c[1] | c[2] << 8) + 1u;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t in = 0;
            for (int b = 0; b < 8; ++b) {
                const bool tdi = op == mpsse::bytes_in ? (value_ & mpsse::pin_tdi) != 0 : (c[3 + i] >> b & 1) != 0;
                if (!clock(tms_pin, tdi, tdo)) return false;
                in = static_cast<std::uint8_t>(in >> 1 | (tdo ? 0x80 : 0));
            }
            if (op != mpsse::bytes_out && !produce(in)) return false;
        }
        counters_.tdi_bytes += n;
        return true;
    }
    case mpsse::bits_out:
    case mpsse::bits_inout:
    case mpsse::bits_in: {
        const int n = (c[1] & 7) + 1;
        std::uint8_t in = 0;
        for (int b = 0; b < n; ++b) {
            const bool tdi = op == mpsse::bits_in ? (value_ & mpsse::pin_tdi) != 0 : (c[2] >> b & 1) != 0;
            if (!clock(tms_pin, tdi, tdo)) return false;
            in = static_cast<std::uint8_t>(in >> 1 | (tdo ? 0x80 : 0));
        }
        return op == mpsse::bits_out || produce(in);
    }
    case mpsse::tms_out:
    case mpsse::tms_inout: {
        const int n = (c[1] & 7) + 1;
        if (n > 7) return complain("a TMS command of 8 bits");
        const bool tdi = (c[2] & 0x80) != 0;
        std::uint8_t in = 0;
        for (int b = 0; b < n; ++b) {
            if (!clock((c[2] >> b & 1) != 0, tdi, tdo)) return false;
            in = static_cast<std::uint8_t>(in >> 1 | (tdo ? 0x80 : 0));
        }
        return op == mpsse::tms_out || produce(in);
    }
    case mpsse::set_low:
    case mpsse::set_high: {
        const int shift = op == mpsse::set_low ? 0 : 8;
        value_ = static_cast<std::uint16_t>((value_ & ~(0xff << shift)) | c[1] << shift);
        direction_ = static_cast<std::uint16_t>((direction_ & ~(0xff << shift)) | c[2] << shift);
        apply_pins();
        return true;
    }
    case mpsse::read_low: return produce(static_cast<std::uint8_t>(value_));
    case mpsse::read_high: return produce(static_cast<std::uint8_t>(value_ >> 8));
    case mpsse::loopback_on: loopback_ = true; return true;
    case mpsse::loopback_off: loopback_ = false; return true;
    case mpsse::set_divisor: counters_.divisor = static_cast<std::uint16_t>(c[1] | c[2] << 8); return true;
    case mpsse::send_immediate:
        ++counters_.send_immediates;
        send_all();
        waited_ms_ = 0;
        return true;
    case mpsse::divide_by_5_off: divide_by_5_ = false; return true;
    case mpsse::divide_by_5_on: divide_by_5_ = true; return true;
    case mpsse::three_phase_on: three_phase_ = true; return true;
    case mpsse::three_phase_off: three_phase_ = false; return true;
    case mpsse::adaptive_on: adaptive_ = true; return true;
    case mpsse::adaptive_off: adaptive_ = false; return true;
    case mpsse::clock_bits:
    case mpsse::clock_bytes: {
        const std::uint32_t n = op == mpsse::clock_bits ? (c[1] & 7) + 1u : ((c[1] | c[2] << 8) + 1u) * 8;
        for (std::uint32_t i = 0; i < n; ++i)
            if (!clock(tms_pin, (value_ & mpsse::pin_tdi) != 0, tdo)) return false;
        return true;
    }
    default: return produce(mpsse::bad_command) && produce(op);
    }
}

}  // namespace tapsmith::ftdi::testing
