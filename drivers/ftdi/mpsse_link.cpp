// MPSSE commands for the link's cycles, held until a capture needs them, the write is full or
// the driver flushes, and the reads interleaved so that the TDO waiting in the chip never
// exceeds its buffer.
#include "mpsse_link.hpp"

#include <algorithm>

#include "jtag_io/bit_vector.hpp"
#include "mpsse.hpp"

namespace tapsmith::ftdi {

namespace {

using jtag_vocabulary::bit_at;

// A command the chip does not know, sent after the set-up to check its 0xFA answer.
constexpr std::uint8_t probe_command = 0xab;

std::uint8_t low(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xff); }
std::uint8_t high(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8 & 0xff); }

std::string hex_byte(std::uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// `count` bits of `bits` from bit `first`, as one byte (bit 0 first); 0 for no vector.
std::uint8_t bits_from(const std::uint8_t* bits, std::uint32_t first, std::uint32_t count) {
    std::uint8_t byte = 0;
    for (std::uint32_t i = 0; bits != nullptr && i < count; ++i)
        if (bit_at(bits, first + i)) byte = static_cast<std::uint8_t>(byte | 1u << i);
    return byte;
}

}  // namespace

std::size_t read_buffer_size(usb::FtdiChip chip) {
    switch (chip) {
    case usb::FtdiChip::Ft2232h: return 4096;
    case usb::FtdiChip::Ft4232h: return 2048;
    default: return 1024;
    }
}

Divisor divisor_for(std::uint32_t hz) {
    const std::uint32_t asked = std::max<std::uint32_t>(hz, 1);
    const std::uint32_t periods = (mpsse::base_clock_hz + asked - 1) / asked;
    const std::uint32_t value = std::clamp<std::uint32_t>(periods, 1, 65536) - 1;
    return {static_cast<std::uint16_t>(value), mpsse::base_clock_hz / (value + 1)};
}

MpsseLink::MpsseLink(std::unique_ptr<usb::FtdiUsb> device, const Layout& layout, std::string name)
    : BatchingLink(std::move(device), std::move(name), "chip", max_write, read_deadline_ms), layout_(layout),
      read_limit_(read_buffer_size(usb().chip())), value_(layout.value), direction_(layout.direction) {
    // SRST held released, TRST released.
    for (const SignalPins& s : {layout_.srst, layout_.trst}) {
        value_ = static_cast<std::uint16_t>(value_ | s.data);
        direction_ = static_cast<std::uint16_t>((direction_ & ~s.oe) | (s.data & ~s.oe));
    }
}

void MpsseLink::start() {
    const auto fail = [&](const std::string& what) { lose(name() + ": " + what); };
    if (usb().chip() == usb::FtdiChip::Other) {
        fail("libftdi reports an FT2232D or older chip: MPSSE JTAG needs an FT2232H, FT4232H or FT232H");
        return;
    }
    if (!usb().set_bitmode(0, usb::bitmode_reset) || !usb().purge() || !usb().set_latency(1) ||
        !usb().set_bitmode(0, usb::bitmode_mpsse)) {
        fail("cannot select MPSSE mode: " + usb().error_text());
        return;
    }
    out_.assign({mpsse::divide_by_5_off, mpsse::adaptive_off, mpsse::three_phase_off, mpsse::loopback_off});
    put_pins(true);
    out_.push_back(probe_command);
    out_.push_back(mpsse::send_immediate);
    std::uint8_t answer[2] = {0, 0};
    const bool sent = write_all(out_.data(), out_.size());
    out_.clear();
    if (!sent || !read_exactly(answer, sizeof answer)) return;
    if (answer[0] != mpsse::bad_command) fail("the chip is not in MPSSE mode (answer " + hex_byte(answer[0]) + ")");
    else if (answer[1] != probe_command)
        fail("the chip does not know the MPSSE command " + hex_byte(answer[1]) +
             ": MPSSE JTAG needs an FT2232H, FT4232H or FT232H");
}

void MpsseLink::make_room(std::size_t out_bytes, std::size_t in_bytes) {
    // One byte stays free for the send-immediate.
    if (out_.size() + out_bytes + 1 > max_write || expected() + in_bytes > read_limit_) transfer();
}

void MpsseLink::put3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    out_.push_back(a);
    out_.push_back(b);
    out_.push_back(c);
}

void MpsseLink::note_pin(std::uint8_t pin, bool high_level) {
    value_ = static_cast<std::uint16_t>(high_level ? value_ | pin : value_ & ~pin);
    sent_value_ = static_cast<std::uint16_t>(high_level ? sent_value_ | pin : sent_value_ & ~pin);
}

void MpsseLink::put_pins(bool always) {
    if (always || low(value_) != low(sent_value_) || low(direction_) != low(sent_direction_)) {
        make_room(3, 0);
        put3(mpsse::set_low, low(value_), low(direction_));
    }
    if (always || high(value_) != high(sent_value_) || high(direction_) != high(sent_direction_)) {
        make_room(3, 0);
        put3(mpsse::set_high, high(value_), high(direction_));
    }
    sent_value_ = value_;
    sent_direction_ = direction_;
}

void MpsseLink::set_tms_tdi(bool tms, bool tdi) {
    const bool same = ((value_ & mpsse::pin_tms) != 0) == tms && ((value_ & mpsse::pin_tdi) != 0) == tdi;
    if (same) return;
    note_pin(mpsse::pin_tms, tms);
    note_pin(mpsse::pin_tdi, tdi);
    make_room(3, 0);
    put3(mpsse::set_low, low(value_), low(direction_));
    sent_value_ = value_;
}

void MpsseLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    for (std::uint32_t done = 0; done < count && !lost();) {
        const std::uint32_t n = std::min(count - done, mpsse::max_tms_bits);
        const std::uint8_t bits = bits_from(tms, done, n);
        make_room(3, 0);
        put3(mpsse::tms_out, static_cast<std::uint8_t>(n - 1), static_cast<std::uint8_t>(bits | (tdi ? 0x80 : 0)));
        done += n;
        note_pin(mpsse::pin_tms, bit_at(tms, done - 1));
        note_pin(mpsse::pin_tdi, tdi);
    }
}

void MpsseLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) {
    if (lost() || count == 0) return;
    const bool capture = tdo != nullptr;
    set_tms_tdi(tms, (value_ & mpsse::pin_tdi) != 0);
    // The last bit leaves the shift state with a TMS command, which carries it on TDI.
    const std::uint32_t body = last_tms != tms ? count - 1 : count;
    std::uint32_t done = 0;
    while (body - done >= 8 && !lost()) {
        std::size_t n = std::min<std::size_t>((body - done) / 8, mpsse::max_command_bytes);
        if (out_.size() + 4 + 1 > max_write || (capture && expected() == read_limit_)) transfer();
        n = std::min(n, max_write - 1 - 3 - out_.size());
        if (capture) n = std::min(n, read_limit_ - expected());
        put3(capture ? mpsse::bytes_inout : mpsse::bytes_out, low(n - 1), high(n - 1));
        if (tdi != nullptr) out_.insert(out_.end(), tdi + done / 8, tdi + done / 8 + n);
        else out_.resize(out_.size() + n, 0);
        if (capture) {
            read_back(n, tdo, done, static_cast<std::uint32_t>(n) * 8);
            read_end_ = out_.size();
        }
        done += static_cast<std::uint32_t>(n) * 8;
    }
    if (body > done && !lost()) {
        const std::uint32_t n = body - done;
        make_room(3, capture ? 1 : 0);
        put3(capture ? mpsse::bits_inout : mpsse::bits_out, static_cast<std::uint8_t>(n - 1), bits_from(tdi, done, n));
        if (capture) {
            // Bits read least significant first arrive at the top of their byte.
            read_back(1, tdo, done, n, 8 - n);
            read_end_ = out_.size();
        }
        done = body;
    }
    if (body > 0) note_pin(mpsse::pin_tdi, tdi != nullptr && bit_at(tdi, body - 1));
    if (body < count && !lost()) {
        const bool last = tdi != nullptr && bit_at(tdi, count - 1);
        make_room(3, capture ? 1 : 0);
        put3(capture ? mpsse::tms_inout : mpsse::tms_out, 0,
             static_cast<std::uint8_t>((last ? 0x80 : 0) | (last_tms ? 1 : 0)));
        if (capture) {
            // The TDO of the last cycle arrives in bit 7.
            read_back(1, tdo, count - 1, 1, 7);
            read_end_ = out_.size();
        }
        note_pin(mpsse::pin_tms, last_tms);
        note_pin(mpsse::pin_tdi, last);
    }
}

void MpsseLink::idle(std::uint32_t count, bool tms) {
    if (lost()) return;
    set_tms_tdi(tms, false);
    while (count >= 8) {
        const std::uint32_t eights = std::min<std::uint32_t>(count / 8, 65536);
        make_room(3, 0);
        put3(mpsse::clock_bytes, low(eights - 1), high(eights - 1));
        count -= eights * 8;
    }
    if (count > 0) {
        make_room(3, 0);
        out_.push_back(mpsse::clock_bits);
        out_.push_back(static_cast<std::uint8_t>(count - 1));
    }
}

void MpsseLink::set_trst(bool active) {
    if (lost()) return;
    const SignalPins& trst = layout_.trst;
    if (!trst.present()) {
        // No TRST pin: five TMS ones take the TAP to Test-Logic-Reset all the same.
        if (active) {
            const std::uint8_t ones = 0x1f;
            shift_tms(5, &ones, false);
        }
        return;
    }
    if (active) {
        value_ = static_cast<std::uint16_t>(value_ & ~trst.data);
        direction_ = static_cast<std::uint16_t>(direction_ | trst.data | trst.oe);
    } else {
        value_ = static_cast<std::uint16_t>(value_ | trst.data);
        direction_ = static_cast<std::uint16_t>((direction_ & ~trst.oe) | (trst.data & ~trst.oe));
    }
    put_pins(false);
}

bool MpsseLink::flush() {
    if (!lost() && (!out_.empty() || expected() > 0)) transfer();
    return !lost();
}

bool MpsseLink::confirm() {
    if (lost()) return false;
    if (out_.empty() && !unconfirmed_) return true;
    // The chip answers the pins' read only once it has carried out every command before it.
    make_room(1, 1);
    out_.push_back(mpsse::read_low);
    read_back(1);
    read_end_ = out_.size();
    return transfer();
}

std::uint32_t MpsseLink::set_frequency(std::uint32_t hz) {
    const Divisor d = divisor_for(hz);
    hz_ = d.hz;
    if (lost()) return d.hz;
    make_room(3, 0);
    put3(mpsse::set_divisor, low(d.value), high(d.value));
    transfer();
    return d.hz;
}

bool MpsseLink::transfer() {
    if (lost()) return false;
    // Commands after the last one that reads are taken by the chip, not yet known carried out.
    unconfirmed_ = out_.size() > read_end_;
    read_end_ = 0;
    if (expected() > 0) out_.push_back(mpsse::send_immediate);
    return send();
}

}  // namespace tapsmith::ftdi
