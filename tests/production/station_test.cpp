// tapsmith-cli --station: the station file, the slots' processes against tapsmith-sim-server
// instances (one failing: a mismatch, a closed port, a server that never answers), the log's
// one line per slot, the worst exit status and a refused serial.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/stop_signals.hpp"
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
    // Its standard error (a line per client that connects or leaves) goes to `error_file`.
    std::string server(const std::string& chain = "", const std::string& error_file = "") {
        std::vector<std::string> args = {"--rbb", "0", "--clients", "1", "--timeout", "60"};
        if (!chain.empty())
            args.insert(args.end(), {"--chain", folder.write("chain" + std::to_string(servers.size()), chain)});
        servers.push_back(std::make_unique<testing::BackgroundProcess>(TAPSMITH_SIM_SERVER, args, error_file));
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

// Reads a whole file; empty when there is none.
std::string whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits (60 s at the most) until `path` holds `text`.
bool wait_for_text(const std::string& path, const std::string& text) {
    for (int k = 0; k < 1200; ++k) {
        if (whole_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A signal sent to the station's process alone, while both slots play a long file: each slot
// is asked to stop, writes its record as aborted, the station writes its own and its log lines,
// removes its folder and ends with 1.
TEST_F(Station, a_stop_signal_is_passed_on_to_every_slot_and_every_record_is_written) {
    std::string long_file = "STATE RESET;\n";
    for (int k = 0; k < 200000; ++k) long_file += "SDR 64 TDI (0) TDO (1A5E5A010C0FFEE1);\n";
    const std::string program = folder.write("long.svf", long_file);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const std::string tag = platform::stop_request_name(signal);
        SCOPED_TRACE(tag);
        const std::string text =
            slot("a", server("", folder.file(tag + "-a.err"))) + slot("b", server("", folder.file(tag + "-b.err")));
        const std::string temporary = folder.file(tag + "-tmp");
        std::filesystem::create_directories(temporary);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        testing::BackgroundProcess station(
            std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli",
            {"--settings", "/dev/null", "--station", folder.write(tag + ".ini", text), "--result-log",
             folder.file(tag + ".jsonl"), "--result", folder.file(tag + ".json"), program},
            folder.file(tag + ".err"));
        ::unsetenv("TMPDIR");
        // both slots are connected (their own handlers are in place) before the signal comes
        ASSERT_TRUE(wait_for_text(folder.file(tag + "-a.err"), "connect"));
        ASSERT_TRUE(wait_for_text(folder.file(tag + "-b.err"), "connect"));
        ::kill(station.pid(), signal);
        EXPECT_EQ(station.wait(), 1) << whole_file(folder.file(tag + ".err"));
        EXPECT_NE(whole_file(folder.file(tag + ".err")).find(tag + ": stopping every slot"), std::string::npos);
        // the slots have let go of their servers
        servers[servers.size() - 2]->wait();
        servers.back()->wait();

        std::ifstream log(folder.file(tag + ".jsonl"));
        int lines = 0;
        for (std::string line; std::getline(log, line); ++lines) {
            const auto v = testing::parse_json(line);
            ASSERT_TRUE(v) << line;
            EXPECT_EQ((*v)["outcome"].text, "aborted") << line;
            EXPECT_EQ((*v)["exit_status"].number(), 1);
        }
        EXPECT_EQ(lines, 2);
        const auto record = testing::parse_json(whole_file(folder.file(tag + ".json")));
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["exit_status"].number(), 1);
        ASSERT_EQ((*record)["slots"].items.size(), 2u);
        for (const auto& r : (*record)["slots"].items) EXPECT_EQ(r["outcome"].text, "aborted");
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the slots' folder is removed";
    }
}

// The station's standard output a pipe whose reader has gone (`| head -1`): the station is not
// ended by it, its record is written and it ends with 2.
TEST_F(Station, a_closed_standard_output_is_a_write_error_with_the_record_written) {
    const std::string ini = folder.write("station.ini", slot("a", server()));
    folder.write("board.svf", idcode_check);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, folder.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> text = {std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli",
                                     "--settings",
                                     "/dev/null",
                                     "--station",
                                     ini,
                                     "--result",
                                     folder.file("station.json"),
                                     folder.file("board.svf")};
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(whole_file(folder.file("err")).find("cannot write to standard output"), std::string::npos);
    const auto record = testing::parse_json(whole_file(folder.file("station.json")));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["exit_status"].number(), 2);
    EXPECT_EQ((*record)["slots"].items.at(0)["outcome"].text, "passed");
}

// Ended before any slot starts, or with a record that cannot be written: the station's record
// (where it can be written) tells why, and the status is 2.
TEST_F(Station, a_refused_start_or_an_unwritable_record_still_gives_the_record_and_2) {
    const LoopbackPort closed(false);
    const std::string two = slot("a", "rbb:127.0.0.1:" + std::to_string(closed.port())) +
                            slot("b", "rbb:127.0.0.1:" + std::to_string(closed.port()));
    const struct {
        std::vector<std::string> flags;
        std::string input;
        const char* message;  // in the record's slots and on standard error
    } cases[] = {
        {{"--serials", "--serial-pattern", "SN[0-9]+", "--result", "station.json"}, "SN1\nSN-2\n", "does not match"},
        {{"--serials", "--result", "station.json"}, "SN1\n", "ended before the serial of slot b"},
        {{"--serials", "--result", "station.json"}, std::string("SN1\nSN\0002\n", 11), "holds a NUL byte"},
        {{"--serials", "--result", "station.json"}, "SN1\nSN" + std::string(300, '2') + "\n", "longer than 256 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(folder.file("station.json"));
        const auto r = station(two, c.flags, c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const auto record = testing::parse_json(whole_file(folder.file("station.json")));
        ASSERT_TRUE(record) << "the station's record is written";
        EXPECT_EQ((*record)["exit_status"].number(), 2);
        ASSERT_EQ((*record)["slots"].items.size(), 2u);
        for (const auto& s : (*record)["slots"].items) {
            EXPECT_EQ(s["outcome"].text, "refused");
            EXPECT_NE(s["message"].text.find(c.message), std::string::npos) << s["message"].text;
        }
        EXPECT_EQ((*record)["slots"].items[1]["slot"].text, "b");
    }
    const auto r = station(two, {"--result", folder.file("no-such-folder/station.json")});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("--result:"), std::string::npos) << r.err;
}

// Escape sequences in a slot's name are shown, never sent to the terminal; the summary names
// the outcome the slot's record gives ("refused", not "errors"), with its reason.
TEST_F(Station, slot_names_are_shown_escaped_and_the_summary_says_what_the_record_says) {
    const std::string text = "[slot x\x1b[2Jy]\ndevice = network\ntarget = " + server() + "\n";
    const auto r = station(text, {"--preflight", "--chain", "5,5"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("slot x\\x1B[2Jy: 1 refused"), std::string::npos) << r.out;
    const auto records = log_records();
    ASSERT_EQ(records.size(), 1u);
    const testing::JsonValue& record = records.begin()->second;
    EXPECT_EQ(record["slot"].text, "x\x1b[2Jy");
    EXPECT_EQ(record["outcome"].text, "refused");
    EXPECT_NE(r.out.find("1 refused  -"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(record["message"].text), std::string::npos) << "the preflight's reason: " << r.out;
    EXPECT_NE(record["message"].text.find("Preflight"), std::string::npos) << record["message"].text;
}

}  // namespace
}  // namespace tapsmith::cli
