// The CMSIS-DAP link: packets of DAP_JTAG_Sequence commands, their answers and their faults.
#include "dap_link.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dap_protocol.hpp"
#include "jtag_io/bit_vector.hpp"

namespace tapsmith::cmsis_dap {

using jtag_vocabulary::bit_at;
using jtag_vocabulary::put_bit;

namespace {

std::string hex_byte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::uint32_t bytes_of(std::uint32_t bits) { return (bits + 7) / 8; }

}  // namespace

DapLink::DapLink(std::unique_ptr<DapTransport> transport, std::string name)
    : transport_(std::move(transport)), name_(std::move(name)), packet_size_(hid_report_size),
      request_(hid_report_size), answer_(hid_report_size), in_flight_(1) {}

DapLink::~DapLink() {
    if (lost()) return;
    // The probe is left as it was found: its JTAG pins released.
    if (!flush()) return;
    request_[0] = dap_disconnect;
    transact(1, 2);
}

bool DapLink::fail(const std::string& why) {
    lose(name_ + ": " + why);
    request_size_ = 0;
    waiting_ = 0;
    answer_bytes_ = 0;
    captures_.clear();
    return false;
}

bool DapLink::info(std::uint8_t id, std::uint8_t low, std::uint8_t high, const char* what) {
    request_[0] = dap_info;
    request_[1] = id;
    if (!transact(2, 2)) return false;
    const std::uint8_t length = answer_[1];
    if (length < low || length > high || answer_size_ < 2u + length)
        return fail(std::string("the answer to DAP_Info for the ") + what + " is malformed: " + std::to_string(length) +
                    " bytes of value in an answer of " + std::to_string(answer_size_) + " bytes");
    return true;
}

bool DapLink::start() {
    if (!info(info_capabilities, 1, 255, "capabilities")) return false;
    const std::uint8_t capabilities = answer_[2];
    if ((capabilities & capability_jtag) == 0)
        return fail((capabilities & capability_swd) != 0
                        ? "the probe has no JTAG (SWD only)"
                        : "the probe has no JTAG (its capabilities are " + hex_byte(capabilities) + ")");
    if (!info(info_packet_size, 2, 2, "packet size")) return false;
    const std::size_t size = answer_[2] | answer_[3] << 8;
    if (size < min_packet_size)
        return fail("the probe gives a packet size of " + std::to_string(size) + " bytes, below the " +
                    std::to_string(min_packet_size) + " of the smallest");
    if (!info(info_packet_count, 1, 1, "packet count")) return false;
    const std::size_t count = answer_[2];
    if (count == 0) return fail("the probe gives a packet count of 0");

    packet_size_ = size;
    packet_count_ = count;
    transport_->set_packet_size(size);
    request_.assign(size, 0);
    answer_.assign(size, 0);
    in_flight_.assign(count, InFlight{});
    oldest_ = 0;
    waiting_ = 0;
    answer_bytes_ = 0;

    request_[0] = dap_connect;
    request_[1] = port_jtag;
    if (!transact(2, 2)) return false;
    if (answer_[1] != port_jtag)
        return fail("the probe did not connect in JTAG mode (DAP_Connect answered port " + std::to_string(answer_[1]) +
                    ")");
    return true;
}

bool DapLink::send_request(std::size_t size, std::uint32_t answer_size, std::size_t first_capture,
                           std::size_t captures) {
    if (lost()) return false;
    // The answers not read yet stay within what a socket or the host's USB buffers hold, so
    // that a far side writing answers never stalls while it should be reading requests.
    while (waiting_ > 0 && (waiting_ == packet_count_ || answer_bytes_ + answer_size > max_answer_bytes))
        if (!receive_answer()) return false;
    std::string why;
    if (!transport_->send(request_.data(), size, why)) return fail(why);
    in_flight_[(oldest_ + waiting_) % packet_count_] = {request_[0], answer_size, first_capture, captures};
    ++waiting_;
    answer_bytes_ += answer_size;
    return true;
}

bool DapLink::receive_answer() {
    if (lost() || waiting_ == 0) return !lost();
    const InFlight request = in_flight_[oldest_];
    oldest_ = (oldest_ + 1) % packet_count_;
    --waiting_;
    answer_bytes_ -= request.answer_size;
    std::string why;
    const long got = transport_->receive(answer_.data(), answer_.size(), why);
    if (got < 0) return fail(why);
    answer_size_ = static_cast<std::size_t>(got);
    const char* name = command_name(request.command);
    if (answer_size_ == 0) return fail(std::string("an empty answer to ") + name);
    if (answer_[0] == dap_invalid)
        return fail(std::string("the probe does not know ") + name + " (command " + hex_byte(request.command) +
                    "): it answered 0xFF");
    if (answer_[0] != request.command)
        return fail(std::string("a malformed answer to ") + name + ": it starts with " + hex_byte(answer_[0]) +
                    ", not " + hex_byte(request.command));
    // A probe that fails a command may leave out the data after the status.
    const bool has_status =
        request.command == dap_jtag_sequence || request.command == dap_swj_clock || request.command == dap_disconnect;
    if (has_status && answer_size_ >= 2 && answer_[1] != dap_ok)
        return fail(std::string(name) + " answered DAP_ERROR" +
                    (answer_[1] == dap_error ? std::string() : " (status " + hex_byte(answer_[1]) + ")"));
    if (answer_size_ < request.answer_size)
        return fail(std::string("a short answer to ") + name + ": " + std::to_string(answer_size_) + " bytes where " +
                    std::to_string(request.answer_size) + " are due");
    for (std::size_t i = request.first_capture; i < request.first_capture + request.captures; ++i)
        driver_kit::place(captures_[i], answer_.data());
    return true;
}

bool DapLink::drain() {
    while (waiting_ > 0)
        if (!receive_answer()) return false;
    return !lost();
}

bool DapLink::transact(std::size_t size, std::uint32_t answer_size) {
    return send_request(size, answer_size, 0, 0) && drain();
}

void DapLink::close_packet() {
    if (request_size_ == 0) return;
    request_[1] = static_cast<std::uint8_t>(sequences_);
    const std::size_t size = request_size_;
    request_size_ = 0;
    send_request(size, answer_due_, packet_first_capture_, captures_.size() - packet_first_capture_);
}

void DapLink::add_run(std::uint32_t count, bool tms, TdiSource tdi, std::uint8_t* tdo, std::uint32_t tdo_index) {
    std::uint32_t done = 0;
    while (done < count && !lost()) {
        if (request_size_ == 0) {
            request_[0] = dap_jtag_sequence;
            request_size_ = 2;
            sequences_ = 0;
            answer_due_ = 2;
            packet_first_capture_ = captures_.size();
        }
        // Room for the info byte and at least one byte of TDI, and of TDO where it is captured.
        std::uint32_t fit = 0;
        if (sequences_ < max_sequences && request_size_ + 2 <= packet_size_) {
            fit = std::min<std::uint32_t>(max_sequence_cycles,
                                          static_cast<std::uint32_t>(packet_size_ - request_size_ - 1) * 8);
            if (tdo != nullptr)
                fit = std::min<std::uint32_t>(fit, static_cast<std::uint32_t>(packet_size_ - answer_due_) * 8);
        }
        if (fit == 0) {
            close_packet();
            continue;
        }
        const std::uint32_t n = std::min(count - done, fit);
        request_[request_size_++] = static_cast<std::uint8_t>((n & sequence_cycles_mask) | (tms ? sequence_tms : 0) |
                                                              (tdo != nullptr ? sequence_capture : 0));
        std::uint8_t* data = request_.data() + request_size_;
        const std::uint32_t bytes = bytes_of(n);
        if (tdi.bits == nullptr) {
            std::memset(data, tdi.level ? 0xff : 0x00, bytes);
        } else if ((tdi.from + done) % 8 == 0) {
            std::memcpy(data, tdi.bits + (tdi.from + done) / 8, bytes);
        } else {
            std::memset(data, 0, bytes);
            for (std::uint32_t b = 0; b < n; ++b) put_bit(data, b, bit_at(tdi.bits, tdi.from + done + b));
        }
        // The padding bits of the last byte go out cleared.
        if (n % 8 != 0) data[bytes - 1] = static_cast<std::uint8_t>(data[bytes - 1] & ((1u << (n % 8)) - 1));
        request_size_ += bytes;
        ++sequences_;
        if (tdo != nullptr) {
            captures_.push_back({tdo, tdo_index + done, answer_due_ * 8, n});
            answer_due_ += bytes;
        }
        done += n;
    }
}

void DapLink::shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) {
    std::uint32_t start = 0;
    while (start < count) {
        const bool level = bit_at(tms, start);
        std::uint32_t end = start + 1;
        while (end < count && bit_at(tms, end) == level) ++end;
        add_run(end - start, level, {nullptr, 0, tdi}, nullptr, 0);
        start = end;
    }
}

void DapLink::shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) {
    const TdiSource source{tdi, 0, false};
    if (tms == last_tms) {
        add_run(count, tms, source, tdo, 0);
        return;
    }
    if (count > 1) add_run(count - 1, tms, source, tdo, 0);
    add_run(1, last_tms, {tdi, count - 1, false}, tdo, count - 1);
}

void DapLink::idle(std::uint32_t count, bool tms) { add_run(count, tms, {nullptr, 0, false}, nullptr, 0); }

void DapLink::set_trst(bool active) {
    close_packet();
    if (lost()) return;
    // nTRST is active low; the wait is 0: the pin is set and the answer comes at once.
    request_[0] = dap_swj_pins;
    request_[1] = active ? 0 : pin_ntrst;
    request_[2] = pin_ntrst;
    std::memset(request_.data() + 3, 0, 4);
    send_request(7, 2, 0, 0);
}

bool DapLink::flush() {
    if (lost()) return false;
    close_packet();
    const bool done = drain();
    captures_.clear();
    return done;
}

bool DapLink::check() {
    if (lost()) return false;
    // Bytes that came while requests are in flight are their answers, read when they are due.
    if (waiting_ > 0) return true;
    std::string why;
    return transport_->check(why) || fail(why);
}

std::uint32_t DapLink::set_frequency(std::uint32_t hz) {
    if (!flush()) return hz;
    request_[0] = dap_swj_clock;
    for (int i = 0; i < 4; ++i)
        request_[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hz >> (8 * i) & 0xff);
    transact(5, 2);
    return hz;
}

}  // namespace tapsmith::cmsis_dap
