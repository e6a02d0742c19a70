// The remote-bitbang session reads its client's socket whatever the chain costs to play: a
// client that writes without ever waiting (OpenOCD) must not find the socket full.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "loopback_servers.hpp"
#include "sim_server.hpp"
#include "socket_io.hpp"

namespace tapsmith::sim {
namespace {

using testing::OneClientServer;

// The most a TCP connection's kernel buffers hold, the sender's and the receiver's together.
std::size_t kernel_buffers() {
    std::size_t total = 0;
    for (const char* file : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        std::ifstream in(file);
        std::size_t low = 0, initial = 0, high = 0;
        total += in >> low >> initial >> high ? high : std::size_t{32} << 20;
    }
    return total;
}

// Reads a pipe to its end on a thread of its own.
class PipeReader {
public:
    explicit PipeReader(int fd)
        : thread_([this, fd] {
              std::array<char, 65536> buffer{};
              for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) != 0;)
                  if (got > 0) text_.append(buffer.data(), static_cast<std::size_t>(got));
              ::close(fd);
          }) {}
    // The whole text, once the writing end is closed.
    const std::string& text() {
        if (thread_.joinable()) thread_.join();
        return text_;
    }
    ~PipeReader() { text(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

private:
    std::string text_;
    std::thread thread_;
};

// The session records into a pipe that nobody reads at first: once the pipe is full the chain
// stands still. The client meanwhile writes more than both kernel buffers can hold; it gets
// through only if the session goes on reading. Then the pipe is read, and a read of the first
// device's IDCODE behind it all must come back bit for bit.
TEST(RemoteBitbangSession, reads_on_while_the_chain_stands_still_and_answers_in_order) {
    int recording[2] = {-1, -1};
    ASSERT_EQ(::pipe2(recording, O_CLOEXEC), 0);
    std::FILE* record = ::fdopen(recording[1], "w");
    ASSERT_NE(record, nullptr);
    SessionResult result;
    OneClientServer server([&](int fd) { result = serve_remote_bitbang(fd, ServerOptions{}, record); });

    std::string why;
    network::Socket client = network::connect_tcp("127.0.0.1", server.port(), 5000, why);
    ASSERT_TRUE(client.valid()) << why;
    // To Run-Test/Idle and back to Test-Logic-Reset by TRST: one "RESET" line each, far more
    // than the pipe holds.
    constexpr std::size_t resets = 40000;
    std::string held_up;
    for (std::size_t i = 0; i < resets; ++i) held_up += "04tr";
    const bool sent_held_up = network::exchange(client.fd(), held_up.data(), held_up.size(), nullptr, 0, 20000, why);
    // TCK low, over and over: nothing to record.
    const std::string filler(std::size_t{1} << 20, '0');
    const std::size_t total = kernel_buffers() + filler.size();
    std::size_t filled = 0;
    bool sent_filler = sent_held_up;
    while (sent_filler && filled < total) {
        sent_filler = network::exchange(client.fd(), filler.data(), filler.size(), nullptr, 0, 20000, why);
        if (sent_filler) filled += filler.size();
    }

    PipeReader reader(recording[0]);
    // To Shift-DR, then 32 reads, each before its clock; the device nearest TDO comes first.
    std::string read_idcode = "04260404";
    for (int bit = 0; bit < 32; ++bit) read_idcode += "R04";
    read_idcode += 'Q';
    std::string answers(32, '\0');
    const bool answered = sent_filler && network::exchange(client.fd(), read_idcode.data(), read_idcode.size(),
                                                           answers.data(), answers.size(), 20000, why);
    client.close();
    server.join();
    std::fclose(record);

    EXPECT_TRUE(sent_held_up) << why;
    EXPECT_TRUE(sent_filler) << "after " << filled << " bytes of filler: " << why;
    ASSERT_TRUE(answered) << why;
    EXPECT_TRUE(result.ok) << result.problem;
    std::string expected;
    for (int bit = 0; bit < 32; ++bit) expected += (0x0C0FFEE1u >> bit & 1) != 0 ? '1' : '0';
    EXPECT_EQ(answers, expected);
    const std::string& text = reader.text();
    EXPECT_EQ(text.size(), resets * std::string("RESET\n").size());
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), resets);
}

}  // namespace
}  // namespace tapsmith::sim
