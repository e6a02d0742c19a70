// The CMSIS-DAP link: the walker's cycles as DAP_JTAG_Sequence commands over a transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture.hpp"
#include "dap_transport.hpp"
#include "link.hpp"

namespace tapsmith::cmsis_dap {

// Every TMS move, shift and idle clock becomes sequences of DAP_JTAG_Sequence (TMS held per
// sequence, TDO captured only where asked), gathered into packets filled to the probe's packet
// size. A full packet goes out at once, with up to the probe's packet count of requests in
// flight (and at most 32 KiB of answers due); the answers are read in order, and the one of the
// oldest request when one more would exceed either bound. A packet not yet full is held until flush(). TRST is
// DAP_SWJ_Pins on nTRST, TCK is DAP_SWJ_Clock; DAP_Disconnect goes out when the link goes.
class DapLink final : public driver_kit::Link {
public:
    // `name` starts the link's problems: "dap:127.0.0.1:4441", "MCU-LINK CMSIS-DAP c251:f001 #0".
    DapLink(std::unique_ptr<DapTransport> transport, std::string name);
    ~DapLink() override;
    DapLink(const DapLink&) = delete;
    DapLink& operator=(const DapLink&) = delete;

    // DAP_Info (capabilities, packet size, packet count) and DAP_Connect in JTAG mode; false,
    // the link lost with the reason, when the probe cannot do JTAG or does not answer as the
    // protocol says.
    bool start();

    void shift_tms(std::uint32_t count, const std::uint8_t* tms, bool tdi) override;
    void shift_tdi(std::uint32_t count, const std::uint8_t* tdi, std::uint8_t* tdo, bool tms, bool last_tms) override;
    void idle(std::uint32_t count, bool tms) override;
    void set_trst(bool active) override;
    bool flush() override;
    bool check() override;
    // DAP_SWJ_Clock with `hz`: the probe takes it as the fastest TCK it may make and makes that
    // or slower, so `hz` is what the link answers.
    std::uint32_t set_frequency(std::uint32_t hz) override;

    std::size_t packet_size() const { return packet_size_; }
    std::size_t packet_count() const { return packet_count_; }

private:
    // Where a sequence's TDI bits come from: a bit vector from bit `from` on, else `level`.
    struct TdiSource {
        const std::uint8_t* bits;
        std::uint32_t from;
        bool level;
    };
    // A request sent and not answered yet.
    struct InFlight {
        std::uint8_t command = 0;
        std::uint32_t answer_size = 0;  // the bytes its answer must have at least
        std::size_t first_capture = 0;
        std::size_t captures = 0;
    };

    // `count` cycles with TMS at `tms` into the open packet (and the packets after it).
    void add_run(std::uint32_t count, bool tms, TdiSource tdi, std::uint8_t* tdo, std::uint32_t tdo_index);
    // Sends the open DAP_JTAG_Sequence packet, if any.
    void close_packet();
    // Sends `size` bytes of request_ as one request, waiting first for the oldest answer when
    // the probe holds its packet count.
    bool send_request(std::size_t size, std::uint32_t answer_size, std::size_t first_capture, std::size_t captures);
    // Reads and checks the answer to the oldest request; false once the link is lost.
    bool receive_answer();
    // Every answer due; false once the link is lost.
    bool drain();
    // A command with its answer waited for: `size` bytes of request_.
    bool transact(std::size_t size, std::uint32_t answer_size);
    // DAP_Info for `id`: the value's bytes at answer_[2], `length` of them (checked).
    bool info(std::uint8_t id, std::uint8_t low, std::uint8_t high, const char* what);
    bool fail(const std::string& why);

    std::unique_ptr<DapTransport> transport_;
    std::string name_;
    std::size_t packet_size_;
    std::size_t packet_count_ = 1;
    std::vector<std::uint8_t> request_;  // the packet being filled, or the command being sent
    std::size_t request_size_ = 0;       // bytes of the open DAP_JTAG_Sequence packet; 0: none open
    std::uint32_t sequences_ = 0;        // sequences in it
    std::uint32_t answer_due_ = 0;       // the bytes its answer will have
    std::size_t packet_first_capture_ = 0;
    std::vector<std::uint8_t> answer_;
    std::size_t answer_size_ = 0;
    // The most answer bytes due at once, whatever the packet count allows.
    static constexpr std::uint32_t max_answer_bytes = 32768;

    std::vector<InFlight> in_flight_;  // a ring of packet_count_ entries
    std::size_t oldest_ = 0;
    std::size_t waiting_ = 0;
    std::uint32_t answer_bytes_ = 0;             // due from the requests in flight
    std::vector<driver_kit::Capture> captures_;  // `from`: the bit of its request's answer
};

}  // namespace tapsmith::cmsis_dap
