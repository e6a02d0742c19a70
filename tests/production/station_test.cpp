// tapsmith-cli --station: the station file, the slots' processes against tapsmith-sim-server
// instances (one failing: a mismatch, a closed port, a server that never answers), the log's
// one line per slot, the worst exit status and a refused serial.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "production/station.hpp"
#include "production/station_file.hpp"
#include "support/background_process.hpp"
#include "support/json_value.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

TEST(StationFile, reads_slots_in_their_order_and_refuses_what_it_does_not_know) {
    std::string error;
    const auto station = parse_station_file(
        "; a comment\n[station]\ntimeout = 2.5\n\n[slot left]\ndevice = FTDI\n"
        "serial = FT01\n[slot right]\ndevice = FTDI\nusb_path = 1-4.2\n"
        "[Slot net]\ndevice = network\ntarget = rbb:127.0.0.1:9\nport = 0\n",
        error);
    ASSERT_TRUE(station) << error;
    EXPECT_EQ(station->timeout_s, 2.5);
    ASSERT_EQ(station->slots.size(), 3u);
    EXPECT_EQ(station->slots[0].name, "left");
    EXPECT_EQ(station->slots[0].adapter_serial, "FT01");
    EXPECT_EQ(station->slots[1].usb_path, "1-4.2");
    EXPECT_EQ(station->slots[2].name, "net");
    EXPECT_EQ(station->slots[2].target, "rbb:127.0.0.1:9");
    EXPECT_EQ(station->slots[2].port, "0");

    struct Case {
        const char* text;
        const char* error;
    };
    const Case faulty[] = {
        {"[station]\ntimeout = 5\n", "no slot"},
        {"[slot a]\ndevice = corvex\ncolour = red\n", "unknown key \"colour\""},
        {"[station]\ntimeout = 0\n[slot a]\n", "timeout is a number of seconds above 0"},
        {"[station]\ntimeout = soon\n[slot a]\n", "timeout is a number of seconds above 0"},
        {"[station]\nwait = 3\n[slot a]\n", "unknown key \"wait\""},
        {"[slots]\ndevice = corvex\n", "unknown section [slots]"},
        {"[slot a]\ndevice =\n", "device has no value"},
    };
    for (const Case& c : faulty) {
        SCOPED_TRACE(c.text);
        error.clear();
        EXPECT_FALSE(parse_station_file(c.text, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(StationStatus, the_worst_is_2_then_3_then_1_then_0) {
    const int order[] = {0, 1, 3, 2};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) EXPECT_EQ(worst_status(order[a], order[b]), order[std::max(a, b)]);
}

TEST(StationSlots, share_every_flag_but_the_stations_own_and_add_their_adapter) {
    const std::vector<std::string> given = {"--station",        "st.ini",    "--tck",        "3",
                                            "--result=r.json",  "--serials", "--result-log", "log",
                                            "--serial-pattern", "S.*",       "board.svf"};
    StationSlot slot;
    slot.name = "left";
    slot.device = "FTDI";
    slot.usb_path = "1-4.2";
    EXPECT_EQ(slot_arguments(shared_flags(given), slot, "S1"),
              (std::vector<std::string>{"--tck", "3", "--serial-pattern", "S.*", "board.svf", "--device=FTDI",
                                        "--usb-path=1-4.2", "--serial=S1", "--slot=left"}));
}

// The IDCODEs of the default chain, checked by one scan.
constexpr const char* idcode_check = "STATE RESET;\nSDR 64 TDI (0) TDO (1A5E5A010C0FFEE1);\n";

// A loopback port that nothing listens on, or one whose connections are taken (by the kernel's
// backlog) and never answered.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        if (listening) ::listen(fd_, 4);
    }
    ~LoopbackPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class Station : public ::testing::Test {
protected:
    // A tapsmith-sim-server for one client; its remote-bitbang target.
    std::string server(const std::string& chain = "") {
        std::vector<std::string> args = {"--rbb", "0", "--clients", "1", "--timeout", "60"};
        if (!chain.empty())
            args.insert(args.end(), {"--chain", folder.write("chain" + std::to_string(servers.size()), chain)});
        servers.push_back(std::make_unique<testing::BackgroundProcess>(TAPSMITH_SIM_SERVER, args));
        const auto line = servers.back()->read_line(20000);
        EXPECT_TRUE(line && line->rfind("rbb ", 0) == 0);
        return "rbb:127.0.0.1:" + (line ? line->substr(4) : std::string("1"));
    }
    testing::CommandResult station(const std::string& station_text, const std::vector<std::string>& flags,
                                   const std::string& input = "", const std::vector<std::string>& env = {}) {
        folder.write("board.svf", idcode_check);
        std::vector<std::string> args = {"--settings",   "/dev/null",
                                         "--station",    folder.write("station.ini", station_text),
                                         "--result-log", "log.jsonl"};
        args.insert(args.end(), flags.begin(), flags.end());
        args.push_back("board.svf");
        return testing::run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", args, folder.path().string(),
                                    input, env);
    }
    // The log's records by slot name; every line must be one JSON object.
    std::map<std::string, testing::JsonValue> log_records() {
        std::map<std::string, testing::JsonValue> records;
        std::ifstream in(folder.file("log.jsonl"));
        for (std::string line; std::getline(in, line);) {
            const auto v = testing::parse_json(line);
            EXPECT_TRUE(v) << line;
            if (v) records[(*v)["slot"].text] = *v;
        }
        return records;
    }
    static std::string slot(const std::string& name, const std::string& target) {
        return "[slot " + name + "]\ndevice = network\ntarget = " + target + "\n";
    }
    testing::ScratchFolder folder;
    std::vector<std::unique_ptr<testing::BackgroundProcess>> servers;
};

TEST_F(Station, plays_every_slot_at_once_and_ends_with_the_worst_status) {
    const LoopbackPort closed(false);
    const std::string text =
        "[station]\ntimeout = 120\n" + slot("a", server()) + slot("b", server()) +
        slot("bad", server("device = plain ir=5 idcode=0x0C0FFEE3\ndevice = memory idcode=0x1A5E5A01\n")) +
        slot("closed", "rbb:127.0.0.1:" + std::to_string(closed.port()));
    const auto r = station(text, {"--serials", "--serial-pattern", "SN[0-9]+", "--result", "station.json"},
                           "SN1\nSN2\n\nSN3\nSN4\n");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(servers[k]->wait(), 0) << "server " << k << " served its slot";

    auto records = log_records();
    ASSERT_EQ(records.size(), 4u) << r.out;
    const struct {
        const char* slot;
        int status;
        const char* outcome;
        const char* serial;
    } expected[] = {{"a", 0, "passed", "SN1"},
                    {"b", 0, "passed", "SN2"},
                    {"bad", 1, "errors", "SN3"},
                    {"closed", 3, "adapter", "SN4"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.slot);
        const testing::JsonValue& v = records[e.slot];
        EXPECT_EQ(v["exit_status"].number(), e.status);
        EXPECT_EQ(v["outcome"].text, e.outcome);
        EXPECT_EQ(v["board_serial"].text, e.serial);
        EXPECT_EQ(v["device"].text, "Network");
    }
    EXPECT_EQ(records["bad"]["mismatches"].items.at(0)["parts"].items.at(0)["captured"].text, "1A5E5A010C0FFEE3");

    std::ifstream in(folder.file("station.json"));
    std::stringstream whole;
    whole << in.rdbuf();
    const auto summary = testing::parse_json(whole.str());
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["record"].text, "tapsmith-station");
    EXPECT_EQ((*summary)["exit_status"].number(), 3);
    ASSERT_EQ((*summary)["slots"].items.size(), 4u);
    EXPECT_EQ((*summary)["slots"].items[0]["slot"].text, "a") << "slots in the station file's order";
    // standard output is no terminal: a line per change, then the summary
    EXPECT_NE(r.out.find("slot bad: 1 errors"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Station: 4 slots, 2 passed, 2 failed; exit status 3"), std::string::npos) << r.out;
}

// The one test that waits on the clock: the station file's timeout, short, ends a slot whose
// server takes the connection and never answers (the network driver would wait ten minutes).
TEST_F(Station, a_hung_slot_is_ended_after_the_timeout_and_recorded) {
    const LoopbackPort hung(true);
    const std::string text = "[station]\ntimeout = 3\n" + slot("hung", "rbb:127.0.0.1:" + std::to_string(hung.port())) +
                             slot("good", server());
    const auto r = station(text, {}, "", {"TAPSMITH_NETWORK_TIMEOUT_MS=600000"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    auto records = log_records();
    ASSERT_EQ(records.size(), 2u) << r.out;
    EXPECT_EQ(records["hung"]["outcome"].text, "timeout");
    EXPECT_EQ(records["hung"]["exit_status"].number(), 3);
    EXPECT_NE(records["hung"]["message"].text.find("timeout of 3 s"), std::string::npos);
    EXPECT_EQ(records["good"]["outcome"].text, "passed");
}

TEST_F(Station, a_refused_serial_or_slot_starts_nothing) {
    const std::string target = server();
    const std::string two = slot("a", target) + slot("b", target);
    auto r = station(two, {"--serials", "--serial-pattern", "SN[0-9]+"}, "SN1\nSN-2\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("slot b: the board serial \"SN-2\" does not match"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("started"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(folder.file("log.jsonl")));

    r = station(two, {"--serials"}, "SN1\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ended before the serial of slot b"), std::string::npos) << r.err;

    r = station(two + "[slot c]\ndevice = network\nport = 99\n", {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("slot c: invalid value for --port"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("log.jsonl")));
}

}  // namespace
}  // namespace tapsmith::cli
