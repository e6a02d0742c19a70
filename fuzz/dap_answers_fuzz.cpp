// Fuzz target: the CMSIS-DAP link against a probe whose every answer comes from the input: its
// DAP_Info, DAP_Connect and the answers of a short session.
//
// Input: a leading byte, then the answers.
//   byte 0 even: the bytes a server sends over TCP (each answer behind its 8-byte header)
//   byte 0 odd:  packets as a USB probe gives them, each a length byte and that many bytes
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dap_link.hpp"
#include "dap_tcp.hpp"
#include "link_script.hpp"

namespace {

using namespace tapsmith;

// A probe on USB: its answers cut from the input, whatever was asked.
class PacketProbe final : public cmsis_dap::DapTransport {
public:
    PacketProbe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool send(const std::uint8_t*, std::size_t, std::string&) override { return true; }
    long receive(std::uint8_t* packet, std::size_t capacity, std::string& problem) override {
        if (at_ == size_) {
            problem = "no answer within 1000 ms";
            return -1;
        }
        const std::size_t announced = data_[at_++];
        const std::size_t length = std::min(announced, size_ - at_);
        std::memcpy(packet, data_ + at_, std::min(length, capacity));
        at_ += length;
        return static_cast<long>(std::min(length, capacity));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool usb = (data[0] & 1) != 0;
    fuzzing::ScriptedPeer peer(data + 1, usb ? 0 : size - 1);
    std::unique_ptr<cmsis_dap::DapTransport> transport;
    if (usb) transport = std::make_unique<PacketProbe>(data + 1, size - 1);
    else transport = cmsis_dap::tcp_transport(peer.client(), fuzzing::peer_wait_ms);
    const std::string name = "dap:fuzz";
    {
        cmsis_dap::DapLink link(std::move(transport), name);
        link.start();
        peer.drain();
        fuzzing::check_problem(link, name);
        if (!link.lost() && (link.packet_size() < 64 || link.packet_count() == 0)) std::abort();
        fuzzing::run_link_script(link, peer, name);
    }
    peer.drain();
    return 0;
}
