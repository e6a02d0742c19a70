// The CMSIS-DAP driver over TCP against scripted servers: the 8-byte header and the commands
// as the public descriptions give them, and one message for a server that is not there,
// closes, goes silent or answers with a header of another protocol.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cmsis_dap_driver.hpp"
#include "dap_engine.hpp"
#include "dap_protocol.hpp"
#include "engine_fixture.hpp"
#include "sim_server/loopback_servers.hpp"
#include "socket_io.hpp"

namespace tapsmith::cmsis_dap::testing {
namespace {

using tapsmith::testing::OneClientServer;
using tapsmith::testing::ScopedEnv;

// What a scripted server does with request number `index` (from 0).
enum class Act { Answer, Close, Silent, OtherSignature, RequestType, Oversize };

struct Seen {
    std::vector<std::array<std::uint8_t, tcp_header_size>> headers;
    std::vector<std::vector<std::uint8_t>> payloads;
};

// Reads each request (header and payload), notes it, and acts as `act` says: answers through a
// command processor with the default chain, or misbehaves.
void serve_scripted(int fd, Seen& seen, const std::function<Act(std::size_t)>& act) {
    sim::DapProcessor processor({}, {}, nullptr);
    std::string error;
    const auto read = [&](std::uint8_t* to, std::size_t n) {
        return network::exchange(fd, nullptr, 0, reinterpret_cast<char*>(to), n, 5000, error);
    };
    for (std::size_t index = 0;; ++index) {
        std::array<std::uint8_t, tcp_header_size> header{};
        if (!read(header.data(), header.size())) return;
        std::vector<std::uint8_t> payload(tcp_header_length(header.data()));
        if (!read(payload.data(), payload.size())) return;
        seen.headers.push_back(header);
        seen.payloads.push_back(payload);
        const Act a = act(index);
        if (a == Act::Close) return;
        if (a == Act::Silent) {
            std::uint8_t byte = 0;
            read(&byte, 1);  // until the client goes
            return;
        }
        std::vector<std::uint8_t> answer;
        processor.execute(payload.data(), payload.size(), answer);
        std::vector<std::uint8_t> out(tcp_header_size + answer.size());
        put_tcp_header(out.data(), static_cast<std::uint16_t>(a == Act::Oversize ? 2000 : answer.size()),
                       a == Act::RequestType ? tcp_request : tcp_response);
        if (a == Act::OtherSignature) out[1] = 'X';
        std::copy(answer.begin(), answer.end(), out.begin() + tcp_header_size);
        if (!network::exchange(fd, reinterpret_cast<const char*>(out.data()), out.size(), nullptr, 0, 5000, error))
            return;
    }
}

class DapTcp : public ::testing::Test {
protected:
    std::string connect_to(std::uint16_t port) {
        const std::string target = "dap:127.0.0.1:" + std::to_string(port);
        driver.jtag_set_target(target.c_str());
        driver.init_jtag_controller(0, 6);  // "1.0 Mhz."
        return target;
    }
    std::uint64_t idcodes() {
        driver.state_move(reset_code);
        Bits in(8, 0);
        driver.scan_io(scan_dr, 64, Bits(8, 0).data(), in.data(), idle_code);
        return value_of(in, 64);
    }

    ScopedEnv timeout{"TAPSMITH_NETWORK_TIMEOUT_MS", "300"};
    EngineOptions no_usb;
    CmsisDapDriver driver{[this] { return std::make_unique<EngineUsb>(no_usb); }, ""};
};

TEST_F(DapTcp, every_packet_has_the_documented_header_and_the_commands_their_encoding) {
    Seen seen;
    {
        OneClientServer server([&](int fd) { serve_scripted(fd, seen, [](std::size_t) { return Act::Answer; }); });
        connect_to(server.port());
        EXPECT_EQ(idcodes(), default_idcodes);
        driver.jtag_trst(1);
        driver.jtag_trst(0);
        EXPECT_EQ(driver.jtag_io_error(), 0u) << driver.jtag_error_message();
        driver.jtag_unload();
    }
    ASSERT_GE(seen.headers.size(), 9u);
    // "DAP\0", the length (2 bytes of DAP_Info), type 1 (request), the reserved byte.
    EXPECT_EQ(seen.headers[0], (std::array<std::uint8_t, 8>{0x44, 0x41, 0x50, 0x00, 0x02, 0x00, 0x01, 0x00}));
    for (std::size_t i = 0; i < seen.headers.size(); ++i) {
        EXPECT_EQ(tcp_header_length(seen.headers[i].data()), seen.payloads[i].size());
        EXPECT_EQ(seen.headers[i][6], tcp_request);
        EXPECT_EQ(seen.headers[i][7], 0);
    }
    using P = std::vector<std::uint8_t>;
    EXPECT_EQ(seen.payloads[0], (P{0x00, 0xF0}));                    // DAP_Info: capabilities
    EXPECT_EQ(seen.payloads[1], (P{0x00, 0xFF}));                    // DAP_Info: packet size
    EXPECT_EQ(seen.payloads[2], (P{0x00, 0xFE}));                    // DAP_Info: packet count
    EXPECT_EQ(seen.payloads[3], (P{0x02, 0x02}));                    // DAP_Connect: JTAG
    EXPECT_EQ(seen.payloads[4], (P{0x11, 0x40, 0x42, 0x0F, 0x00}));  // DAP_SWJ_Clock: 1,000,000 Hz
    // The reset and the data scan as DAP_JTAG_Sequence commands (one or more, as the work is
    // held): five TMS ones (TDI low), the way to Shift-DR (0, 1, 0 0), 63 bits captured with
    // TMS 0, the last with TMS 1, then 1 and 0 to Run-Test/Idle. Then nTRST low and released.
    P sequences;
    std::vector<P> pins;
    std::size_t count = 0;
    for (const P& p : seen.payloads) {
        if (p[0] == 0x14) {
            ASSERT_GE(p.size(), 2u);
            count += p[1];
            sequences.insert(sequences.end(), p.begin() + 2, p.end());
        } else if (p[0] == 0x10) {
            pins.push_back(p);
        }
    }
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(sequences, (P{0x45, 0x00, 0x01, 0x00, 0x41, 0x00, 0x02, 0x00, 0xBF, 0,    0,   0,
                            0,    0,    0,    0,    0,    0xC1, 0x00, 0x41, 0x00, 0x01, 0x00}));
    EXPECT_EQ(pins, (std::vector<P>{{0x10, 0x00, 0x20, 0, 0, 0, 0}, {0x10, 0x20, 0x20, 0, 0, 0, 0}}));
    EXPECT_EQ(seen.payloads.back(), (P{0x03}));  // DAP_Disconnect
}

TEST_F(DapTcp, each_server_fault_is_one_message) {
    const struct {
        const char* name;
        std::function<Act(std::size_t)> act;
        const char* message;
    } cases[] = {
        {"closes at once", [](std::size_t) { return Act::Close; }, "the server closed the connection"},
        {"closes mid-run", [](std::size_t i) { return i < 5 ? Act::Answer : Act::Close; },
         "the server closed the connection"},
        {"silent", [](std::size_t i) { return i < 5 ? Act::Answer : Act::Silent; }, "no answer within 300 ms"},
        {"another signature", [](std::size_t) { return Act::OtherSignature; },
         "the server sent no CMSIS-DAP response header (signature 0x00505844, type 2)"},
        {"a request's type", [](std::size_t) { return Act::RequestType; },
         "the server sent no CMSIS-DAP response header (signature 0x00504144, type 1)"},
        {"oversized", [](std::size_t) { return Act::Oversize; },
         "the server sent an answer of 2000 bytes, more than the packet size 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        OneClientServer server([&](int fd) { serve_scripted(fd, seen, c.act); });
        const std::string target = connect_to(server.port());
        idcodes();
        EXPECT_EQ(driver.jtag_io_error(), 1u);
        EXPECT_EQ(std::string(driver.jtag_error_message()), "cmsis-dap: " + target + ": " + c.message);
        driver.jtag_unload();
    }
}

TEST_F(DapTcp, a_target_that_is_not_there_or_not_written_right_is_refused) {
    std::string error;
    std::uint16_t free_port = 0;
    {
        network::Socket listener = network::listen_loopback(0, error);
        free_port = network::local_port(listener.fd());
    }
    const std::string absent = "dap:127.0.0.1:" + std::to_string(free_port);
    const struct {
        std::string target;
        std::string message;
    } cases[] = {
        {absent, absent + ": cannot connect: Connection refused"},
        {"dap:localhost",
         "\"dap:localhost\" is no target: give dap:HOST:PORT ([HOST] for IPv6), or none for a probe on USB"},
        {"xvc:127.0.0.1:2542",
         "\"xvc:127.0.0.1:2542\" is no target: give dap:HOST:PORT ([HOST] for IPv6), or none for a probe on USB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        driver.jtag_set_target(c.target.c_str());
        driver.init_jtag_controller(0, 6);
        EXPECT_EQ(driver.jtag_io_error(), 1u);
        EXPECT_EQ(std::string(driver.jtag_error_message()), "cmsis-dap: " + c.message);
    }
}

// The simulation server's CMSIS-DAP session ends, as a failed one, on a request that breaks the
// protocol: the server's exit status says so.
TEST(SimServerDap, a_request_that_breaks_the_protocol_ends_the_session_as_failed) {
    const auto framed = [](std::vector<std::uint8_t> payload) {
        std::vector<std::uint8_t> out(tcp_header_size);
        put_tcp_header(out.data(), static_cast<std::uint16_t>(payload.size()), tcp_request);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    const std::string http = "GET / HTTP/1.1\r\n\r\n";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* problem;
    } cases[] = {
        {"no header", std::vector<std::uint8_t>(http.begin(), http.end()),
         "a packet whose header is no CMSIS-DAP request"},
        {"too long", framed(std::vector<std::uint8_t>(100, 0x14)),
         "a request of 100 bytes, longer than the packet size 64"},
        {"cut short", framed({0x14, 2, 0x08, 0xff}), "a DAP_JTAG_Sequence cut short: sequence 1 of 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ServerOptions options;
        options.dap.packet_size = 64;
        options.timeout_ms = 5000;
        sim::SessionResult result;
        {
            OneClientServer server([&](int fd) { result = sim::serve_cmsis_dap(fd, options, nullptr); });
            std::string error;
            network::Socket client = network::connect_tcp("127.0.0.1", server.port(), 5000, error);
            ASSERT_TRUE(client.valid()) << error;
            ASSERT_TRUE(network::exchange(client.fd(), reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size(),
                                          nullptr, 0, 5000, error))
                << error;
            server.join();
        }
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.problem, c.problem);
    }
}

}  // namespace
}  // namespace tapsmith::cmsis_dap::testing
