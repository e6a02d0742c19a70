// The simulated adapter's remote links against the simulation server: the same bits as the
// built-in chain, the bytes of each protocol, and a lost link for a server that is not there,
// closes or answers garbage, never a hang.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loopback_servers.hpp"
#include "remote_links.hpp"
#include "sim_session.hpp"
#include "socket_io.hpp"
#include "support/bit_vectors.hpp"

namespace tapsmith::sim {
namespace {

using network::exchange;
using network::receive_some;

using testing::OneClientServer;
using testing::SimulationServer;

using tapsmith::testing::Bits;
using tapsmith::testing::bits_of;

constexpr std::uint8_t tlr = 0, rti = 1, pause_dr = 2, pause_ir = 3, shift_dr = 4;

SimConfig remote_config(const RemoteTarget& target, std::uint32_t timeout_ms = 5000) {
    SimConfig config;
    config.remote = target;
    config.remote_timeout_ms = timeout_ms;
    return config;
}

// Moves, scans of every kind with several end states, TRST and idle pulses; every captured
// vector in order.
std::vector<Bits> drive(Session& s) {
    std::vector<Bits> captured;
    const auto io = [&](std::uint8_t kind, std::uint32_t count, std::uint64_t send, std::uint8_t end) {
        Bits out = bits_of(send, count);
        Bits in(out.size(), 0);
        s.scan_io(kind, count, out.data(), in.data(), end);
        captured.push_back(in);
    };
    s.state_jump(6);
    s.state_move(tlr);
    io(1, 64, 0, rti);
    io(0, 13, 0x1FFF, pause_ir);
    s.state_move(shift_dr);
    Bits part = bits_of(0x2AA, 10);
    Bits part_in(part.size(), 0);
    s.scan_only(10, part.data(), part_in.data());
    captured.push_back(part_in);
    io(2, 6, 0x2D, rti);
    const Bits word = bits_of(0xBEEF, 16);
    s.scan_out(1, 16, word.data(), pause_dr);
    io(1, 16, 0x1234, rti);
    s.jtag_trst(1);
    s.jtag_trst(0);
    io(1, 64, 0, rti);
    s.scan_only(100, nullptr, nullptr);
    io(0, 13, 0x003F, rti);
    io(1, 33, 0x1FFFFFFFF, rti);
    return captured;
}

struct ProtocolCase {
    const char* name;
    RemoteProtocol protocol;
    std::uint32_t xvc_vector_length;
};

class RemoteLink : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(RemoteLink, gives_the_bits_of_the_built_in_chain_and_the_server_records_every_update) {
    Session local;
    local.start(SimConfig{});
    const std::vector<Bits> expected = drive(local);

    ServerOptions options;
    options.xvc_vector_length = GetParam().xvc_vector_length;
    SimulationServer server(GetParam().protocol, options);
    Session remote;
    remote.start(remote_config(server.target()), 6);
    EXPECT_EQ(drive(remote), expected);
    EXPECT_EQ(remote.jtag_io_error(), 0u);
    remote.start(SimConfig{});  // lets the server go

    EXPECT_TRUE(server.finish().ok) << server.finish().problem;
    // The scan after a pause in Shift-DR continues it: one Update for both halves.
    EXPECT_EQ(server.recording(),
              "DR 64 0000000000000000\n"
              "IR 13 1FFF\n"
              "DR 16 B6AA\n"
              "DR 32 1234BEEF\n"
              "RESET\n"
              "DR 64 0000000000000000\n"
              "IDLE 100\n"
              "IR 13 003F\n"
              "DR 33 1FFFFFFFF\n");
}

INSTANTIATE_TEST_SUITE_P(Protocols, RemoteLink,
                         ::testing::Values(ProtocolCase{"remote_bitbang", RemoteProtocol::RemoteBitbang, 2048},
                                           ProtocolCase{"xvc", RemoteProtocol::Xvc, 2048},
                                           // 2 bytes a vector: a server refusing longer shifts
                                           ProtocolCase{"xvc_short_vectors", RemoteProtocol::Xvc, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything one client sent, up to its end; each 'R' answered with `answer`.
std::string note_remote_bitbang(int fd, char answer, std::string& noted) {
    std::array<char, 4096> buffer{};
    std::string error;
    for (;;) {
        const long got = receive_some(fd, buffer.data(), buffer.size(), 5000, error);
        if (got <= 0) return noted;
        std::string answers;
        for (long i = 0; i < got; ++i) {
            noted += buffer[static_cast<std::size_t>(i)];
            if (buffer[static_cast<std::size_t>(i)] == 'R') answers += answer;
        }
        if (!answers.empty()) exchange(fd, answers.data(), answers.size(), nullptr, 0, 5000, error);
        if (noted.back() == 'Q') return noted;
    }
}

TEST(RemoteBitbangLink, holds_pin_writes_until_a_capture_reads_only_captured_bits_and_confirms_at_a_flush) {
    std::string noted;
    OneClientServer server([&](int fd) { note_remote_bitbang(fd, '1', noted); });
    {
        Session s;
        s.start(remote_config(server.target(RemoteProtocol::RemoteBitbang)));
        s.state_jump(6);
        s.state_move(rti);
        s.jtag_trst(1);
        s.jtag_trst(0);
        const Bits send = bits_of(0x1, 2);
        Bits captured(1, 0);
        s.scan_io(1, 2, send.data(), captured.data(), rti);
        EXPECT_EQ(captured[0], 0x3);
        s.scan_out(0, 1, send.data(), rti);
        EXPECT_EQ(s.jtag_io_error(), 0u);
        s.jtag_flush();
        EXPECT_EQ(s.jtag_io_error(), 0u);
    }
    server.join();
    // TCK low with TMS and TDI ('0' + 2*TMS + TDI), then high ('4' + ...); a read between the
    // two where a bit is captured, and nowhere else. The writes wait for the capture and go
    // with it; those after it wait for jtag_flush, whose one read says that the server took all
    // of them (jtag_io_error sends nothing).
    EXPECT_EQ(noted,
              "2626262626"  // five TMS ones: the adapter did not know the state
              "04"          // Run-Test/Idle
              "tr"          // TRST active, released
              "04260404"    // Test-Logic-Reset to Shift-DR
              "1R5"
              "2R6"       // two bits, the last one leaving Shift-DR
              "2604"      // Update-DR, Run-Test/Idle
              "26260404"  // to Shift-IR
              "37"        // one bit, leaving
              "2604"
              "R"  // jtag_flush confirms the writes
              "Q");
}

TEST(RemoteBitbangLink, says_goodbye_when_the_library_is_unloaded) {
    std::string noted;
    OneClientServer server([&](int fd) { note_remote_bitbang(fd, '1', noted); });
    Session s;
    s.start(remote_config(server.target(RemoteProtocol::RemoteBitbang)));
    s.state_jump(0);
    s.state_move(rti);
    s.jtag_unload();
    // The server has its 'Q' while the session is still there, after the held move and the
    // read that confirms it.
    server.join();
    EXPECT_EQ(noted, "04RQ");
    EXPECT_EQ(s.jtag_io_error(), 1u);
}

// The XVC messages one client sent, each "name" or "shift:<bits>/<tms hex>/<tdi hex>".
struct XvcNotes {
    std::vector<std::string> messages;
};

void note_xvc(int fd, std::uint32_t vector_length, const char* info_answer, XvcNotes& notes) {
    std::string error;
    const auto read = [&](char* to, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            const long got = receive_some(fd, to + done, 1, 5000, error);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
    const auto hex = [](const std::vector<unsigned char>& v) {
        std::string s;
        for (unsigned char c : v) s += "0123456789ABCDEF"[c >> 4], s += "0123456789ABCDEF"[c & 15];
        return s;
    };
    for (;;) {
        std::string name;
        char c = 0;
        while (read(&c, 1) && c != ':') name += c;
        if (c != ':') return;
        if (name == "getinfo") {
            notes.messages.push_back("getinfo");
            const std::string info = info_answer != nullptr ? std::string(info_answer)
                                                            : "xvcServer_v1.0:" + std::to_string(vector_length) + "\n";
            exchange(fd, info.data(), info.size(), nullptr, 0, 5000, error);
        } else if (name == "settck") {
            std::array<unsigned char, 4> period{};
            if (!read(reinterpret_cast<char*>(period.data()), 4)) return;
            notes.messages.push_back("settck:" + std::to_string(period[0] | period[1] << 8 | period[2] << 16));
            exchange(fd, reinterpret_cast<const char*>(period.data()), 4, nullptr, 0, 5000, error);
        } else if (name == "shift") {
            std::array<unsigned char, 4> count{};
            if (!read(reinterpret_cast<char*>(count.data()), 4)) return;
            const std::uint32_t bits = count[0] | count[1] << 8;
            std::vector<unsigned char> tms((bits + 7) / 8), tdi((bits + 7) / 8);
            if (!read(reinterpret_cast<char*>(tms.data()), tms.size()) ||
                !read(reinterpret_cast<char*>(tdi.data()), tdi.size()))
                return;
            notes.messages.push_back("shift:" + std::to_string(bits) + "/" + hex(tms) + "/" + hex(tdi));
            const std::vector<char> tdo(tms.size(), 0);
            exchange(fd, tdo.data(), tdo.size(), nullptr, 0, 5000, error);
        } else {
            return;
        }
    }
}

TEST(XvcLink, asks_for_the_vector_length_sets_the_tck_period_and_splits_shifts_to_fit) {
    XvcNotes notes;
    // 8 bytes: TMS and TDI vectors of 4 bytes, 32 cycles a shift.
    OneClientServer server([&](int fd) { note_xvc(fd, 8, nullptr, notes); });
    {
        Session s;
        s.start(remote_config(server.target(RemoteProtocol::Xvc)), 6);
        s.state_jump(6);
        s.state_move(rti);
        const Bits send = bits_of(0xFFFFFFFFFF, 40);
        s.scan_out(1, 40, send.data(), rti);
        EXPECT_EQ(s.jtag_io_error(), 0u);
        s.jtag_flush();
    }
    server.join();
    // The calls' cycles fill whole vectors, across calls: five TMS ones and Run-Test/Idle, to
    // Shift-DR (1,0,0), 40 ones with TMS 1 on the last, Update, idle.
    const std::vector<std::string> expected = {
        "getinfo",
        "settck:1000",  // speed code 6: 1 MHz
        "shift:32/5F000000/00FEFFFF",
        "shift:19/000003/FFFF01",
    };
    EXPECT_EQ(notes.messages, expected);
}

// What the session says once the link is gone.
struct LostLink {
    std::uint32_t io_error;
    std::string message;
};

LostLink scan_over(const RemoteTarget& target, std::uint32_t timeout_ms = 5000) {
    Session s;
    s.start(remote_config(target, timeout_ms));
    s.state_jump(6);
    Bits in(1, 0);
    const Bits out(1, 0);
    s.scan_io(1, 8, out.data(), in.data(), rti);
    s.state_move(rti);
    return {s.jtag_io_error(), s.jtag_error_message()};
}

TEST(RemoteLinkLost, when_no_server_listens) {
    for (const RemoteProtocol protocol : {RemoteProtocol::RemoteBitbang, RemoteProtocol::Xvc}) {
        const RemoteTarget target{protocol, "127.0.0.1", testing::closed_port()};
        SCOPED_TRACE(describe(target));
        const LostLink lost = scan_over(target);
        EXPECT_EQ(lost.io_error, 1u);
        EXPECT_EQ(lost.message, "sim-adapter: " + describe(target) + ": cannot connect: Connection refused");
    }
}

TEST(RemoteLinkLost, when_the_server_closes_the_connection) {
    for (const RemoteProtocol protocol : {RemoteProtocol::RemoteBitbang, RemoteProtocol::Xvc}) {
        OneClientServer server([](int fd) { ::shutdown(fd, SHUT_RDWR); });
        const RemoteTarget target = server.target(protocol);
        SCOPED_TRACE(describe(target));
        const LostLink lost = scan_over(target);
        EXPECT_EQ(lost.io_error, 1u);
        EXPECT_EQ(lost.message.rfind("sim-adapter: " + describe(target) + ": ", 0), 0u) << lost.message;
        EXPECT_NE(lost.message.find("closed the connection"), std::string::npos) << lost.message;
    }
}

TEST(RemoteLinkLost, when_the_server_closes_before_the_last_writes_that_no_read_follows) {
    // jtag_flush waits for one answer: held writes that never arrived are not taken for done.
    OneClientServer server([](int fd) {
        std::array<char, 6> buffer{};
        std::string error;
        for (std::size_t got = 0; got < buffer.size();) {
            const long n = receive_some(fd, buffer.data() + got, buffer.size() - got, 5000, error);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_RDWR);
    });
    const RemoteTarget target = server.target(RemoteProtocol::RemoteBitbang);
    Session s;
    s.start(remote_config(target));
    s.state_jump(6);
    s.state_move(rti);  // twelve bytes, no read among them
    s.jtag_flush();
    EXPECT_EQ(s.jtag_io_error(), 1u);
    EXPECT_EQ(std::string(s.jtag_error_message()).rfind("sim-adapter: " + describe(target) + ": ", 0), 0u);
}

TEST(RemoteLinkLost, when_the_server_answers_garbage) {
    {
        std::string noted;
        OneClientServer server([&](int fd) { note_remote_bitbang(fd, 'x', noted); });
        const LostLink lost = scan_over(server.target(RemoteProtocol::RemoteBitbang));
        EXPECT_EQ(lost.io_error, 1u);
        EXPECT_EQ(lost.message, "sim-adapter: " + describe(server.target(RemoteProtocol::RemoteBitbang)) +
                                    ": the server answered a read with byte 120, not '0' or '1'");
    }
    {
        XvcNotes notes;
        OneClientServer server([&](int fd) { note_xvc(fd, 8, "SSH-2.0-OpenSSH_9.2\n", notes); });
        const LostLink lost = scan_over(server.target(RemoteProtocol::Xvc));
        EXPECT_EQ(lost.io_error, 1u);
        EXPECT_EQ(lost.message, "sim-adapter: " + describe(server.target(RemoteProtocol::Xvc)) +
                                    ": the server is no XVC 1.0 server (it said \"SSH-2.0-OpenSSH_9.2\")");
    }
}

TEST(RemoteLinkLost, when_the_server_stays_silent_past_the_timeout) {
    for (const RemoteProtocol protocol : {RemoteProtocol::RemoteBitbang, RemoteProtocol::Xvc}) {
        // Reads everything and answers nothing, until the client goes.
        OneClientServer server([](int fd) {
            std::array<char, 4096> buffer{};
            std::string error;
            while (receive_some(fd, buffer.data(), buffer.size(), 5000, error) > 0) {
            }
        });
        const RemoteTarget target = server.target(protocol);
        SCOPED_TRACE(describe(target));
        const LostLink lost = scan_over(target, 50);
        EXPECT_EQ(lost.io_error, 1u);
        // An XVC client asks getinfo: first; remote-bitbang waits for its first read.
        EXPECT_EQ(lost.message, "sim-adapter: " + describe(target) +
                                    (protocol == RemoteProtocol::Xvc ? ": no answer to getinfo: within 50 ms"
                                                                     : ": no answer within 50 ms"));
    }
}

}  // namespace
}  // namespace tapsmith::sim
