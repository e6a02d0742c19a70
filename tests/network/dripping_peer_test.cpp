// Servers that answer a byte now and then: however the bytes come, a whole answer must come
// within the timeout, else the run ends with one message and exit status 3. And the timeout
// itself: a value that is no number of milliseconds is refused, not replaced.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sim_server/loopback_servers.hpp"
#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

std::string cli() { return std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli"; }
bool have_cmsis_dap() { return std::filesystem::exists(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cmsis-dap.so"); }

constexpr std::uint32_t timeout_ms = 1500;
// A byte this often: an answer of a few bytes takes longer than the timeout.
constexpr int drip_interval_ms = 400;
// The most bytes a dripping server sends before it closes, so that a client that waits for
// ever ends anyway (with another message than the one expected).
constexpr std::size_t most_dripped = 40;

// Reads exactly `n` bytes; false when the client went.
bool read_exactly(int fd, char* to, std::size_t n) {
    std::string error;
    return network::exchange(fd, nullptr, 0, to, n, 10000, error);
}

// Sends `answer` a byte at a time, one every drip_interval_ms, at most `budget` bytes (counted
// down); false when the client went or the budget ran out.
bool drip(int fd, const std::string& answer, std::size_t& budget) {
    for (const char c : answer) {
        if (budget == 0 || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
        --budget;
        pollfd none{fd, 0, 0};
        ::poll(&none, 1, drip_interval_ms);  // the pause between bytes; the client's bytes wait
    }
    return true;
}

// XVC: getinfo: answered a byte at a time.
void xvc_dripping_getinfo(int fd) {
    std::array<char, 8> question{};
    std::size_t budget = most_dripped;
    if (read_exactly(fd, question.data(), question.size())) drip(fd, "xvcServer_v1.0:2048\n", budget);
}

// XVC: getinfo: and settck: answered at once, every shift: a byte at a time.
void xvc_dripping_shifts(int fd) {
    std::string error;
    std::array<char, 8> getinfo{};
    if (!read_exactly(fd, getinfo.data(), getinfo.size())) return;
    const std::string info = "xvcServer_v1.0:2048\n";
    if (!network::exchange(fd, info.data(), info.size(), nullptr, 0, 10000, error)) return;
    std::size_t budget = most_dripped;
    for (;;) {
        std::string name;
        for (char c = 0; name.size() < 8 && read_exactly(fd, &c, 1) && c != ':';) name += c;
        std::array<unsigned char, 4> n{};
        if (!read_exactly(fd, reinterpret_cast<char*>(n.data()), n.size())) return;
        if (name == "settck") {
            if (!network::exchange(fd, reinterpret_cast<const char*>(n.data()), n.size(), nullptr, 0, 10000, error))
                return;
            continue;
        }
        if (name != "shift") return;
        const std::size_t bits = n[0] | n[1] << 8 | n[2] << 16 | static_cast<std::size_t>(n[3]) << 24;
        const std::size_t bytes = (bits + 7) / 8;
        std::vector<char> vectors(2 * bytes);
        if (!read_exactly(fd, vectors.data(), vectors.size())) return;
        if (!drip(fd, std::string(vectors.begin() + static_cast<std::ptrdiff_t>(bytes), vectors.end()), budget)) return;
    }
}

// Remote-bitbang: every read ('R') answered, one answer a drip interval.
void rbb_dripping_reads(int fd) {
    std::array<char, 4096> buffer{};
    std::size_t owed = 0;
    std::size_t budget = most_dripped;
    for (;;) {
        for (pollfd in{fd, POLLIN, 0}; ::poll(&in, 1, owed > 0 ? 0 : 10000) > 0; in.revents = 0) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got <= 0) return;
            owed += static_cast<std::size_t>(std::count(buffer.begin(), buffer.begin() + got, 'R'));
        }
        if (owed == 0 || !drip(fd, "0", budget)) return;
        --owed;
    }
}

// CMSIS-DAP over TCP: every request answered with a response header and a 16-byte packet, a
// byte at a time.
void dap_dripping_answers(int fd) {
    std::size_t budget = most_dripped;
    for (;;) {
        std::array<unsigned char, 8> header{};
        if (!read_exactly(fd, reinterpret_cast<char*>(header.data()), header.size())) return;
        std::vector<char> payload(header[4] | header[5] << 8);
        if (!read_exactly(fd, payload.data(), payload.size())) return;
        std::string answer = {'D', 'A', 'P', '\0', 16, 0, 2, 0};
        answer += std::string(16, '\0');
        answer[8] = payload.empty() ? '\0' : payload[0];
        if (!drip(fd, answer, budget)) return;
    }
}

TEST(DrippingServer, ends_the_run_within_the_timeout_with_one_message_and_exit_status_3) {
    ScratchFolder folder;
    // One long captured scan: its answer is many bytes in one message.
    const std::string svf = folder.write("long.svf", "STATE RESET;\nSDR 1000 TDI (0) TDO (0);\n");
    const struct {
        const char* what;
        const char* device;
        const char* scheme;
        void (*serve)(int fd);
    } cases[] = {
        {"XVC getinfo:", "network", "xvc", xvc_dripping_getinfo},
        {"XVC shift:", "network", "xvc", xvc_dripping_shifts},
        {"remote-bitbang reads", "network", "rbb", rbb_dripping_reads},
        {"CMSIS-DAP over TCP", "CMSIS-DAP", "dap", dap_dripping_answers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.scheme) == "dap" && !have_cmsis_dap()) continue;  // a build without it
        OneClientServer server(c.serve);
        const std::string target = std::string(c.scheme) + ":127.0.0.1:" + std::to_string(server.port());
        const auto began = std::chrono::steady_clock::now();
        const CommandResult r =
            run_command(cli(), {"--settings", "/dev/null", "--device", c.device, "--target", target, svf},
                        folder.path().string(), "", {"TAPSMITH_NETWORK_TIMEOUT_MS=" + std::to_string(timeout_ms)});
        const auto lasted = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        const std::string message = target + ": no whole answer within " + std::to_string(timeout_ms) + " ms\n";
        const auto at = r.err.find(message);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no \"" << message << "\" in: " << r.err;
            continue;
        }
        EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << "shown twice: " << r.err;
        EXPECT_NE(r.err.find("Connection to TARGET has been lost\n", at), std::string::npos) << r.err;
        // Stalls are the fault here, not speed: the bound is far above the timeout.
        EXPECT_LT(lasted, std::chrono::seconds(30));
    }
}

TEST(NetworkTimeout, a_value_that_is_no_number_of_milliseconds_is_refused_with_its_name) {
    const std::string demo = demo_svf();
    const char* values[] = {"abc", "0", "600001", "-5", "12ms", " 100", "99999999999999999999"};
    for (const char* device : {"network", "CMSIS-DAP"}) {
        if (std::string(device) == "CMSIS-DAP" && !have_cmsis_dap()) continue;
        for (const char* value : values) {
            SCOPED_TRACE(std::string(device) + " with \"" + value + "\"");
            // Nobody listens: a timeout taken as valid would give "cannot connect" instead.
            const std::string target = std::string(std::string(device) == "network" ? "xvc" : "dap") +
                                       ":127.0.0.1:" + std::to_string(closed_port());
            const CommandResult r =
                run_command(cli(), {"--settings", "/dev/null", "--device", device, "--target", target, demo}, ".", "",
                            {std::string("TAPSMITH_NETWORK_TIMEOUT_MS=") + value});
            EXPECT_EQ(r.status, 3) << r.err;
            const std::string message = std::string("TAPSMITH_NETWORK_TIMEOUT_MS is \"") + value +
                                        "\": give the longest wait in milliseconds, 1 to 600000\n";
            EXPECT_NE(r.err.find(message + "Connection to TARGET has been lost\n"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("cannot connect"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace tapsmith::testing
