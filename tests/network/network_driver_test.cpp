// The network driver (tapsmith-network.so): the same reports and recordings as the simulated
// adapter over both protocols, an xvcd-like server's way with getinfo and settck, and one clear
// message with exit status 3 for servers that are absent, close, stay silent or speak garbage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cutting_proxy.hpp"
#include "jtag_io/driver_library.h"
#include "platform/dynamic_library.hpp"
#include "platform/sockets.hpp"
#include "sim_server/loopback_servers.hpp"
#include "support/background_process.hpp"
#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"
#include "support/sim_server_play.hpp"

namespace tapsmith::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string cli() { return std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli"; }
std::string demo() { return demo_svf(); }

class SameAsSimulatedAdapter : public ::testing::TestWithParam<Program> {};

TEST_P(SameAsSimulatedAdapter, over_both_protocols) {
    const Program& program = GetParam();
    // XVC with the server's usual vectors, and with 6 bytes: 24 cycles a shift message. Each
    // protocol against the simulated adapter over the same protocol: XVC has no TRST line, so
    // its TRST is five TMS ones and records otherwise than remote-bitbang's.
    const struct {
        const char* protocol;
        std::vector<std::string> server_flags;
    } ways[] = {{"rbb", {}}, {"xvc", {}}, {"xvc", {"--xvc-vector", "6"}}};
    for (const auto& way : ways) {
        SCOPED_TRACE(std::string(way.protocol) + (way.server_flags.empty() ? "" : " short vectors"));
        const Played reference =
            play(way.protocol, Via::SimRemote, program.svf, program.flags, program.chain, way.server_flags);
        ASSERT_EQ(reference.server_status, 0) << reference.client.err;
        ASSERT_FALSE(reference.recording.empty());
        if (!program.expected.empty()) {
            EXPECT_EQ(reference.client.out, file_text(program.expected));
        }
        const Played p =
            play(way.protocol, Via::NetworkDriver, program.svf, program.flags, program.chain, way.server_flags);
        EXPECT_EQ(p.server_status, 0);
        EXPECT_EQ(p.client.status, reference.client.status) << p.client.err;
        EXPECT_EQ(p.client.out, reference.client.out);
        EXPECT_EQ(p.recording, reference.recording);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SameAsSimulatedAdapter, ::testing::ValuesIn(programs()),
                         [](const auto& info) { return info.param.name; });

// An xvcd-like server: getinfo: announces `length` bytes for TMS and TDI together, settck:
// echoes the period it got, shift: reads both vectors into one buffer of that length and
// answers TDO = TDI (a loop-back cable). Notes each message.
void serve_like_xvcd(int fd, std::uint32_t length, Lines& notes) {
    std::string error;
    const auto read = [&](char* to, std::size_t n) {
        for (std::size_t done = 0; done < n;) {
            const long got = network::receive_some(fd, to + done, n - done, 5000, error);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
    std::vector<char> buffer(length);
    for (;;) {
        std::string name;
        for (char c = 0; read(&c, 1) && c != ':';) name += c;
        if (name == "getinfo") {
            notes.push_back("getinfo");
            const std::string info = "xvcServer_v1.0:" + std::to_string(length) + "\n";
            network::exchange(fd, info.data(), info.size(), nullptr, 0, 5000, error);
        } else if (name == "settck" || name == "shift") {
            std::array<unsigned char, 4> n{};
            if (!read(reinterpret_cast<char*>(n.data()), 4)) return;
            const std::uint32_t value = n[0] | n[1] << 8 | n[2] << 16 | static_cast<std::uint32_t>(n[3]) << 24;
            notes.push_back(name + ":" + std::to_string(value));
            if (name == "settck") {
                network::exchange(fd, reinterpret_cast<const char*>(n.data()), 4, nullptr, 0, 5000, error);
                continue;
            }
            const std::size_t bytes = (std::size_t{value} + 7) / 8;
            if (2 * bytes > length) {
                notes.push_back("overflow");
                return;
            }
            if (!read(buffer.data(), 2 * bytes)) return;
            network::exchange(fd, buffer.data() + bytes, bytes, nullptr, 0, 5000, error);
        } else {
            return;
        }
    }
}

// The network library's entry points, loaded as Tapsmith loads it.
class NetworkLibrary {
public:
    NetworkLibrary() : library_(TAPSMITH_NETWORK_DRIVER) {}
    template <typename Fn>
    Fn entry(const char* name) const {
        return reinterpret_cast<Fn>(library_.symbol(name));
    }

private:
    platform::DynamicLibrary library_;
};

TEST(XvcdLikeServer, gets_shifts_within_its_buffer_and_every_tck_as_a_period) {
    Lines notes;
    // 8 bytes: 4 of TMS and 4 of TDI, 32 cycles a shift.
    OneClientServer server([&](int fd) { serve_like_xvcd(fd, 8, notes); });
    std::vector<std::uint8_t> send(13), captured(13, 0);
    for (std::size_t i = 0; i < send.size(); ++i) send[i] = static_cast<std::uint8_t>(0x5A ^ (i * 37));
    send.back() &= 0x0F;  // 100 bits
    {
        NetworkLibrary library;
        const std::string target = "xvc:127.0.0.1:" + std::to_string(server.port());
        library.entry<TapsmithJtagSetTargetFn>("jtag_set_target")(target.c_str());
        library.entry<TapsmithInitJtagControllerFn>("init_jtag_controller")(0, 6);  // 1 MHz
        library.entry<TapsmithStateJumpFn>("state_jump")(6);
        library.entry<TapsmithScanIoFn>("scan_io")(1, 100, send.data(), captured.data(), 1);
        library.entry<TapsmithJtagSetFrequencyFn>("jtag_set_frequency")(850000);
        library.entry<TapsmithJtagSpeedFn>("jtag_speed")(8);  // "1 Khz."
        EXPECT_EQ(library.entry<TapsmithJtagIoErrorFn>("jtag_io_error")(), 0u);
        library.entry<TapsmithJtagUnloadFn>("jtag_unload")();
    }
    server.join();
    // The loop-back cable gives back what went out.
    EXPECT_EQ(captured, send);
    // Five TMS ones and the way to Shift-DR (4 cycles), 100 data bits, Update and Idle (2):
    // 111 cycles in messages of at most 32, the period rounded up (850 kHz: 1176.47 ns).
    EXPECT_EQ(notes, (Lines{"getinfo", "settck:1000", "shift:32", "shift:32", "shift:32", "shift:15", "settck:1177",
                            "settck:1000000"}));
}

// What a server does with its one client.
using Behaviour = void (*)(int fd);

void close_at_once(int fd) { platform::shutdown_socket(fd); }
void stay_silent(int fd) {
    std::array<char, 4096> buffer{};
    std::string error;
    while (network::receive_some(fd, buffer.data(), buffer.size(), 5000, error) > 0) {
    }
}
void speak_ssh(int fd) {
    std::string error;
    network::exchange(fd, "SSH-2.0-OpenSSH_9.2\r\n", 21, nullptr, 0, 5000, error);
    stay_silent(fd);
}
// Answers every remote-bitbang read with 'x'.
void answer_x(int fd) {
    std::array<char, 4096> buffer{};
    std::string error;
    for (long got; (got = network::receive_some(fd, buffer.data(), buffer.size(), 5000, error)) > 0;) {
        const std::string answers(static_cast<std::size_t>(std::count(buffer.begin(), buffer.begin() + got, 'R')), 'x');
        if (!answers.empty()) network::exchange(fd, answers.data(), answers.size(), nullptr, 0, 5000, error);
    }
}

TEST(NetworkDriverRefuses, with_one_message_and_exit_status_3) {
    struct Case {
        const char* what;
        const char* protocol;  // null: the target is given as `target`
        Behaviour server;      // null: nobody listens
        std::string target;
        std::string message;  // after "network: " and, with a protocol, the target and ": "
    };
    const Case cases[] = {
        {"empty target", nullptr, nullptr, "",
         "no target given: the Network device needs xvc:HOST:PORT or rbb:HOST:PORT"},
        {"no port", nullptr, nullptr, "xvc:localhost",
         "\"xvc:localhost\" is no target: give xvc:HOST:PORT or rbb:HOST:PORT ([HOST] for IPv6)"},
        {"IPv6 without brackets", nullptr, nullptr, "rbb:::1:9824",
         "\"rbb:::1:9824\" is no target: give xvc:HOST:PORT or rbb:HOST:PORT ([HOST] for IPv6)"},
        {"xvc absent", "xvc", nullptr, "", "cannot connect: Connection refused"},
        {"rbb absent", "rbb", nullptr, "", "cannot connect: Connection refused"},
        {"xvc closing", "xvc", close_at_once, "", "the server closed the connection"},
        {"xvc silent", "xvc", stay_silent, "", "no answer to getinfo: within 200 ms"},
        {"rbb silent", "rbb", stay_silent, "", "no answer within 200 ms"},
        {"xvc garbage", "xvc", speak_ssh, "", "the server is no XVC 1.0 server (it said \"SSH-2.0-OpenSSH_9.2\")"},
        {"rbb garbage", "rbb", answer_x, "", "the server answered a read with byte 120, not '0' or '1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<OneClientServer> server;
        std::string target = c.target;
        std::string message = "network: " + c.message;
        if (c.protocol != nullptr) {
            const std::uint16_t port = c.server != nullptr ? (server.emplace(c.server), server->port()) : closed_port();
            target = std::string(c.protocol) + ":127.0.0.1:" + std::to_string(port);
            message = "network: " + target + ": " + c.message;
        }
        const CommandResult r =
            run_command(cli(), {"--settings", "/dev/null", "--device", "Network", "--target", target, demo()}, ".", "",
                        {"TAPSMITH_NETWORK_TIMEOUT_MS=200"});
        EXPECT_EQ(r.status, 3);
        const std::string shown = message + "\nConnection to TARGET has been lost\n";
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(message, r.err.find(message) + 1), std::string::npos) << "shown twice: " << r.err;
    }
}

// Closing after a while: remote-bitbang sends its writes without waiting, so a server gone
// inside a scan is noticed as a closed or a broken connection; either way one message.
TEST(NetworkDriverRefuses, a_server_closing_inside_the_run) {
    OneClientServer server([](int fd) {
        std::array<char, 64> buffer{};
        std::string error;
        network::receive_some(fd, buffer.data(), buffer.size(), 5000, error);
        platform::shutdown_socket(fd);
    });
    const std::string target = "rbb:127.0.0.1:" + std::to_string(server.port());
    const CommandResult r =
        run_command(cli(), {"--settings", "/dev/null", "--device", "network", "--target", target, demo()}, ".", "",
                    {"TAPSMITH_NETWORK_TIMEOUT_MS=2000"});
    EXPECT_EQ(r.status, 3);
    const std::string prefix = "network: " + target + ": ";
    const auto at = r.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(prefix, at + 1), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nConnection to TARGET has been lost\n", at), std::string::npos) << r.err;
}

// Both IDCODEs of the default chain, both devices in BYPASS and a check of their two bits, and
// twenty idle clocks last: forty remote-bitbang bytes that no read follows.
constexpr const char* cut_svf =
    "STATE RESET;\nSDR 64 TDI (0) TDO (1A5E5A010C0FFEE1);\nSIR 13 TDI (1FFF);\n"
    "SDR 2 TDI (0) TDO (0);\nRUNTEST 20 TCK;\n";
// The same in XSVF (tried 33 times by default).
std::string cut_xsvf() {
    const unsigned char bytes[] = {
        0x12, 0x00, 0x12, 0x01,                                                            // XSTATE reset, idle
        0x08, 0,    0,    0,    64, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // XSDRSIZE, XTDOMASK
        0x09, 0,    0,    0,    0,  0,    0,    0,    0,    0x1A, 0x5E, 0x5A, 0x01, 0x0C, 0x0F, 0xFE, 0xE1,  // XSDRTDO
        0x02, 13,   0x1F, 0xFF,                                                                              // XSIR
        0x08, 0,    0,    0,    2,  0x01, 0x03, 0x09, 0x00, 0x00,     // the bypass bits
        0x18, 0x01, 0x01, 0,    0,  0,    20,   0,    0,    0,    0,  // XWAITSTATE 20 clocks
        0x00};                                                        // XCOMPLETE
    return std::string(std::begin(bytes), std::end(bytes));
}

TEST(NetworkDriverLosesTheLink, at_every_cut_with_one_message_no_mismatch_and_exit_status_3) {
    ScratchFolder folder;
    const struct {
        const char* format;
        std::string file;
    } files[] = {{"svf", folder.write("cut.svf", cut_svf)}, {"xsvf", folder.write("cut.xsvf", cut_xsvf())}};
    for (const char* protocol : {"rbb", "xvc"}) {
        for (const auto& [format, file] : files) {
            SCOPED_TRACE(std::string(protocol) + " " + format);
            const auto play_cut = [&](std::size_t cut, CuttingProxy::Close close, std::size_t& passed_on) {
                SimulationServer server(std::string(protocol) == "rbb" ? sim::RemoteProtocol::RemoteBitbang
                                                                       : sim::RemoteProtocol::Xvc);
                CuttingProxy proxy(server.target().port, cut, close);
                const std::string target = std::string(protocol) + ":127.0.0.1:" + std::to_string(proxy.port());
                const std::vector<std::string> args = {
                    "--settings", "/dev/null", "--format",  format, "--no-syntax-check", "--runtest", "tck",
                    "--on-error", "retry",     "--retries", "10",   "--device",          "network",   "--target",
                    target,       file};
                const CommandResult r =
                    run_command(cli(), args, folder.path().string(), "", {"TAPSMITH_NETWORK_TIMEOUT_MS=5000"});
                passed_on = proxy.passed_on();
                return r;
            };
            std::size_t total = 0;
            const CommandResult whole = play_cut(CuttingProxy::no_cut, CuttingProxy::Close::AtOnce, total);
            ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
            ASSERT_GT(total, 50u);
            // Cuts spread over the stream (inside scans and between statements), and 12 bytes
            // before its end, where only idle clocks and what confirms them are missing.
            std::vector<std::size_t> cuts;
            for (std::size_t k = 0; k < 10; ++k) cuts.push_back(total * k / 10);
            cuts.push_back(total - 12);
            for (const auto close : {CuttingProxy::Close::AtOnce, CuttingProxy::Close::AfterSilence}) {
                for (const std::size_t cut : cuts) {
                    const char* how = close == CuttingProxy::Close::AtOnce ? "at once" : "after a silence";
                    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(total) +
                                 " bytes, closing " + how);
                    std::size_t passed_on = 0;
                    const CommandResult r = play_cut(cut, close, passed_on);
                    EXPECT_EQ(r.status, 3) << r.out << r.err;
                    EXPECT_EQ(r.out.find("Mismatch"), std::string::npos) << r.out;
                    EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
                    const std::string lost = "Connection to TARGET has been lost\n";
                    const auto at = r.err.find(lost);
                    EXPECT_NE(at, std::string::npos) << r.err;
                    EXPECT_EQ(r.err.find(lost, at + 1), std::string::npos) << "shown twice: " << r.err;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tapsmith::testing
