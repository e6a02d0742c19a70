// The TCP transport of CMSIS-DAP: the 8-byte header around every packet.
#include "dap_tcp.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dap_protocol.hpp"

namespace tapsmith::cmsis_dap {

namespace {

class TcpTransport final : public DapTransport {
public:
    TcpTransport(network::Socket socket, std::uint32_t timeout_ms)
        : socket_(std::move(socket)), timeout_ms_(timeout_ms), out_(tcp_header_size + 65535) {}

    bool send(const std::uint8_t* packet, std::size_t size, std::string& problem) override {
        put_tcp_header(out_.data(), static_cast<std::uint16_t>(size), tcp_request);
        std::memcpy(out_.data() + tcp_header_size, packet, size);
        return network::exchange(socket_.fd(), reinterpret_cast<const char*>(out_.data()), tcp_header_size + size,
                                 nullptr, 0, timeout_ms_, problem);
    }

    long receive(std::uint8_t* packet, std::size_t capacity, std::string& problem) override {
        std::array<std::uint8_t, tcp_header_size> header{};
        // The header and the packet: one answer, within one timeout.
        network::AnswerWait wait(timeout_ms_);
        if (!network::exchange(socket_.fd(), nullptr, 0, reinterpret_cast<char*>(header.data()), header.size(), wait,
                               problem))
            return -1;
        if (tcp_header_signature(header.data()) != tcp_signature || header[6] != tcp_response) {
            char text[96];
            std::snprintf(text, sizeof text, "the server sent no CMSIS-DAP response header (signature 0x%08X, type %u)",
                          tcp_header_signature(header.data()), header[6]);
            problem = text;
            return -1;
        }
        const std::size_t length = tcp_header_length(header.data());
        if (length > capacity) {
            problem = "the server sent an answer of " + std::to_string(length) + " bytes, more than the packet size " +
                      std::to_string(capacity);
            return -1;
        }
        if (!network::exchange(socket_.fd(), nullptr, 0, reinterpret_cast<char*>(packet), length, wait, problem))
            return -1;
        return static_cast<long>(length);
    }

    bool check(std::string& problem) override {
        switch (network::peer_activity(socket_.fd())) {
        case network::PeerActivity::Nothing: return true;
        case network::PeerActivity::Data: problem = "the server sent bytes nobody asked for"; return false;
        case network::PeerActivity::Closed: problem = "the server closed the connection"; return false;
        }
        return true;
    }

private:
    network::Socket socket_;
    std::uint32_t timeout_ms_;
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::unique_ptr<DapTransport> tcp_transport(network::Socket socket, std::uint32_t timeout_ms) {
    return std::make_unique<TcpTransport>(std::move(socket), timeout_ms);
}

}  // namespace tapsmith::cmsis_dap
