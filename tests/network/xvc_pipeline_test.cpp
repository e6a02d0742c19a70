// The XVC link sends the shifts whose answers nobody needs without waiting for them, packs the
// pieces of a scan into whole vectors, and waits only for the answer a capture needs: against a
// server that answers nothing until three shift messages have come.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "link.hpp"
#include "sim_server/loopback_servers.hpp"
#include "socket_io.hpp"
#include "xvc_link.hpp"

namespace tapsmith::testing {
namespace {

// Reads exactly `size` bytes; false when the client went.
bool read_all(int fd, char* into, std::size_t size) {
    std::string error;
    return network::exchange(fd, nullptr, 0, into, size, 5000, error);
}

TEST(XvcPipeline, sends_whole_vectors_ahead_and_waits_only_for_the_capture) {
    std::vector<std::uint32_t> shift_bits;  // each shift message's cycles, in the order received
    OneClientServer server([&](int fd) {
        std::string error;
        std::array<char, 8> getinfo{};
        if (!read_all(fd, getinfo.data(), getinfo.size())) return;
        static constexpr char info[] = "xvcServer_v1.0:2048\n";  // 1024-byte vectors: 8192 cycles
        network::exchange(fd, info, sizeof info - 1, nullptr, 0, 5000, error);
        std::vector<std::vector<char>> unanswered;
        for (;;) {
            std::array<char, 10> head{};
            if (!read_all(fd, head.data(), head.size())) return;
            std::uint32_t bits = 0;
            std::memcpy(&bits, head.data() + 6, 4);
            shift_bits.push_back(bits);
            const std::size_t bytes = (bits + 7) / 8;
            std::vector<char> vectors(2 * bytes);
            if (!read_all(fd, vectors.data(), vectors.size())) return;
            // TDO is the TDI sent.
            unanswered.emplace_back(vectors.begin() + static_cast<std::ptrdiff_t>(bytes), vectors.end());
            // A client that waited for each answer would wait here forever.
            if (shift_bits.size() < 3) continue;
            for (const std::vector<char>& answer : unanswered)
                if (!network::exchange(fd, answer.data(), answer.size(), nullptr, 0, 5000, error)) return;
            unanswered.clear();
        }
    });
    std::string error;
    network::Socket socket = network::connect_tcp("127.0.0.1", server.port(), 2000, error);
    ASSERT_TRUE(socket.valid()) << error;
    const std::unique_ptr<driver_kit::Link> link = network::xvc_link(std::move(socket), 2000, "xvc test");
    ASSERT_FALSE(link->lost()) << link->problem();

    // Three pieces of 10240 bits of one scan, as the player hands them over: three whole vectors
    // go out at once, the rest waits for more.
    std::vector<std::uint8_t> piece(10240 / 8);
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (int i = 0; i < 3; ++i) link->shift_tdi(10240, piece.data(), nullptr, false, false);
    // The last 16 bits of the scan are captured: they come back as sent.
    const std::array<std::uint8_t, 2> last{0x5a, 0xc3};
    std::array<std::uint8_t, 2> captured{};
    link->shift_tdi(16, last.data(), captured.data(), false, true);
    ASSERT_TRUE(link->flush()) << link->problem();
    EXPECT_EQ(captured, last);
    EXPECT_EQ(shift_bits, (std::vector<std::uint32_t>{8192, 8192, 8192, 3 * 10240 + 16 - 3 * 8192}));
    EXPECT_TRUE(link->check());
}

}  // namespace
}  // namespace tapsmith::testing
