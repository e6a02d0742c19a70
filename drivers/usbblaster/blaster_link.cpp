// The USB-Blaster's bytes for the link's cycles: byte-shift mode for whole bytes, bit-bang mode
// for the rest, held until flush(), with the reads interleaved so that the TDO waiting in the
// cable never exceeds what it holds.
#include "blaster_link.hpp"

#include <algorithm>

#include "blaster_protocol.hpp"
#include "jtag_io/bit_vector.hpp"

namespace tapsmith::usbblaster {

namespace {

using jtag_vocabulary::bit_at;
namespace bb = protocol;

// The FT245's latency timer: how long it keeps a few TDO bytes before it sends them anyway.
constexpr std::uint8_t latency_ms = 2;

}  // namespace

Clocking clocking_for(std::uint32_t hz) {
    if (hz >= bb::byte_shift_hz) return {true, 1, bb::byte_shift_hz};
    // Two bytes a cycle at least; more so that the cycle is never shorter than asked.
    const std::uint64_t asked = std::max<std::uint32_t>(hz, 1);
    const std::uint64_t half = (bb::ft245_bytes_per_second + 2 * asked - 1) / (2 * asked);
    const auto bytes =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(half, 1, BlasterLink::max_half_period_bytes));
    return {false, bytes, bb::ft245_bytes_per_second / (2 * bytes)};
}

BlasterLink::BlasterLink(std::unique_ptr<usb::FtdiUsb> device, std::string name)
    : BatchingLink(std::move(device), std::move(name), "cable", max_write, read_deadline_ms),
      clocking_(clocking_for(bb::byte_shift_hz)) {}

BlasterLink::~BlasterLink() {
    // Outputs off, so that the cable leaves the board's JTAG pins alone.
    if (!lost()) {
        const std::uint8_t off = 0;
        usb().write(&off, 1);
    }
}

void BlasterLink::start() {
    if (!usb().purge() || !usb().set_latency(latency_ms)) {
        lose(name() + ": cannot set the cable up: " + usb().error_text());
        return;
    }
    // Outputs on, TCK, TMS and TDI low: held with the first work.
    out_.push_back(pins(false, false, false));
}

std::uint8_t BlasterLink::pins(bool tck, bool tms, bool tdi) const {
    return static_cast<std::uint8_t>(bb::output_enable | (tck ? bb::tck : 0) | (tms ? bb::tms : 0) |
                                     (tdi ? bb::tdi : 0));
}

void BlasterLink::put(std::uint8_t byte) {
    if (out_.size() == max_write) send();
    out_.push_back(byte);
}

void BlasterLink::cycle(bool tms, bool tdi, std::uint8_t* tdo, std::uint32_t bit) {
    if (tdo != nullptr && expected() == max_waiting_tdo) send();
    const std::uint8_t low = pins(false, tms, tdi);
    const std::uint32_t half = clocking_.half_period_bytes;
    for (std::uint32_t i = 0; i < half; ++i) put(low);
    // TDO changes only when TCK falls: read with the rising edge, it is this cycle's.
    put(static_cast<std::uint8_t>(low | bb::tck | (tdo != nullptr ? bb::read : 0)));
    // In the batch the read went into (put() sends a full write before it adds a byte): TDO is
    // bit 0 of the byte.
    if (tdo != nullptr) read_back(1, tdo, bit, 1);
    for (std::uint32_t i = 1; i < half; ++i) put(static_cast<std::uint8_t>(low | bb::tck));
    tck_ = true;
    tms_ = tms;
    tdi_ = tdi;
}

void BlasterLink::shift_bytes(const std::uint8_t* tdi, std::uint32_t bytes, std::uint8_t* tdo) {
    const bool capture = tdo != nullptr;
    // Byte-shift mode clocks with TMS low from TCK low.
    if (tck_ || tms_) put(pins(false, false, tdi_));
    tck_ = false;
    tms_ = false;
    for (std::uint32_t done = 0; done < bytes && !lost();) {
        const std::size_t room = bb::packet_size - out_.size() % bb::packet_size;
        if (out_.size() == max_write || (capture && expected() == max_waiting_tdo)) {
            send();
            continue;
        }
        if (room < 2) {
            // No room for a header and a byte in this packet: a byte that changes nothing.
            out_.push_back(pins(false, false, tdi_));
            continue;
        }
        std::size_t n = std::min<std::size_t>({bytes - done, bb::max_shift_bytes, room - 1});
        if (capture) n = std::min(n, max_waiting_tdo - expected());
        out_.push_back(static_cast<std::uint8_t>(bb::byte_shift | (capture ? bb::read : 0) | n));
        if (tdi != nullptr) out_.insert(out_.end(), tdi + done, tdi + done + n);
        else out_.resize(out_.size() + n, 0);
        if (capture) read_back(n, tdo, done * 8, static_cast<std::uint32_t>(n) * 8);
        done += static_cast<std::uint32_t>(n);
    }
    if (tdi != nullptr && bytes > 0) tdi_ = (tdi[bytes - 1] & 0x80) != 0;
    else tdi_ = false;
}

void BlasterLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    for (std::uint32_t i = 0; i < count && !lost(); ++i) cycle(bit_at(tms, i), tdi, nullptr, 0);
}

void BlasterLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) {
    if (lost() || count == 0) return;
    // The last bit leaves the shift state with TMS in bit-bang mode.
    const std::uint32_t body = last_tms != tms ? count - 1 : count;
    std::uint32_t done = 0;
    if (clocking_.byte_shift && !tms && body >= 8) {
        shift_bytes(tdi, body / 8, tdo);
        done = body / 8 * 8;
    }
    for (std::uint32_t i = done; i < count && !lost(); ++i)
        cycle(i + 1 == count ? last_tms : tms, tdi != nullptr && bit_at(tdi, i), tdo, i);
}

void BlasterLink::idle(std::uint32_t count, bool tms) {
    if (lost()) return;
    std::uint32_t done = 0;
    if (clocking_.byte_shift && !tms && count >= 8) {
        shift_bytes(nullptr, count / 8, nullptr);
        done = count / 8 * 8;
    }
    for (std::uint32_t i = done; i < count && !lost(); ++i) cycle(tms, false, nullptr, 0);
}

void BlasterLink::set_trst(bool active) {
    if (!active) return;
    const std::uint8_t ones = 0x1f;
    shift_tms(5, &ones, false);
}

bool BlasterLink::flush() {
    if (lost()) return false;
    if (out_.empty() && expected() == 0) return true;
    // TCK rests low once the work is sent.
    if (tck_) put(pins(false, tms_, tdi_));
    tck_ = false;
    return send();
}

std::uint32_t BlasterLink::set_frequency(std::uint32_t hz) {
    clocking_ = clocking_for(hz);
    return clocking_.hz;
}

}  // namespace tapsmith::usbblaster
