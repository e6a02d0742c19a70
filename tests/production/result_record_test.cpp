// tapsmith-cli --result, --result-log, --serial, --serial-pattern and --record-scan: the record of
// a run through the simulated adapter, whatever way the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "run/sha256.hpp"
#include "support/background_process.hpp"
#include "support/json_value.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

using testing::JsonValue;

// The default chain from TDO: a plain device (IR 5, IDCODE 0C0FFEE1), the memory device (IR 8,
// IDCODE 1A5E5A01). Line 5 fails in its two lowest bits; line 6 is read back, not compared.
constexpr const char* failing_program =
    "TRST OFF;\n"
    "ENDIR IDLE;\n"
    "ENDDR IDLE;\n"
    "STATE RESET;\n"
    "SDR 64 TDI (0) TDO (1A5E5A010C0FFEE2) MASK (FFFFFFFFFFFFFFFF);\n"
    "STATE RESET;\n"
    "SDR 64\n"
    "  TDI (0);\n";

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_all(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CliResult : public ::testing::Test {
protected:
    testing::CommandResult run(std::vector<std::string> flags, const std::string& sim_config = "") {
        std::vector<std::string> args = {"--settings", "/dev/null", "--device", "corvex"};
        args.insert(args.end(), flags.begin(), flags.end());
        return testing::run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", args, folder.path().string(), "",
                                    {"TAPSMITH_SIM=" + folder.write("sim.conf", sim_config)});
    }
    JsonValue record(const std::string& name = "result.json") {
        const std::string text = read_all(folder.file(name));
        EXPECT_EQ(text.empty() ? ' ' : text.back(), '\n');
        const auto v = testing::parse_json(text);
        EXPECT_TRUE(v) << text;
        return v.value_or(JsonValue{});
    }
    testing::ScratchFolder folder;
};

TEST_F(CliResult, a_failed_scan_is_recorded_with_its_bits_the_read_back_and_the_boards_serial) {
    const std::string program = folder.write("board.svf", failing_program);
    const auto r = run({"--on-error", "retry", "--retries", "2", "--record-scan", "8", "--record-scan", "99",
                        "--serial", "SN-0042", "--serial-pattern", "SN-[0-9]{4}", "--result", "result.json",
                        "--result-log", "log.jsonl", "board.svf"});
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const JsonValue v = record();
    EXPECT_EQ(v["record"].text, "tapsmith-result");
    EXPECT_EQ(v["version"].number(), 1);
    EXPECT_EQ(v["program"]["file"].text, "board.svf");
    EXPECT_EQ(v["program"]["sha256"].text, run::sha256_of_file(program).value());
    EXPECT_EQ(v["options"]["on_error"].text, "retry");
    EXPECT_EQ(v["options"]["retries"].text, "2");
    EXPECT_EQ(v["device"].text, "Corvex");
    EXPECT_EQ(v["port"].number(), 0);
    EXPECT_TRUE(v["target"].is_null());
    EXPECT_EQ(v["board_serial"].text, "SN-0042");
    EXPECT_EQ(v["start"].text.size(), 24u) << v["start"].text;
    EXPECT_EQ(v["start"].text.back(), 'Z');
    EXPECT_EQ(v["exit_status"].number(), 1);
    EXPECT_EQ(v["outcome"].text, "errors");
    EXPECT_EQ(v["commands"].number(), 7);
    EXPECT_EQ(v["errors"].number(), 5);
    ASSERT_EQ(v["mismatch_total"].number(), 1);
    ASSERT_EQ(v["mismatches"].items.size(), 1u);
    const JsonValue& m = v["mismatches"].items[0];
    EXPECT_EQ(m["line"].number(), 5);
    EXPECT_EQ(m["statement"].text, "SDR");
    EXPECT_EQ(m["register"].text, "DR");
    EXPECT_EQ(m["tries"].number(), 2);
    ASSERT_EQ(m["parts"].items.size(), 1u);
    const JsonValue& data = m["parts"].items[0];
    EXPECT_EQ(data["expected"].text, "1A5E5A010C0FFEE2");
    EXPECT_EQ(data["mask"].text, "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(data["captured"].text, "1A5E5A010C0FFEE1");
    ASSERT_EQ(data["differing_ranges"].items.size(), 1u);
    EXPECT_EQ(data["differing_ranges"].items[0].items[0].number(), 0);
    EXPECT_EQ(data["differing_ranges"].items[0].items[1].number(), 1);
    // line 8 is the second line of the statement on lines 7 and 8; line 99 has no scan
    ASSERT_EQ(v["read_back"].items.size(), 2u);
    EXPECT_EQ(v["read_back"].items[0]["line"].number(), 8);
    EXPECT_TRUE(v["read_back"].items[0]["made"].boolean);
    EXPECT_EQ(v["read_back"].items[0]["captured"].text, "1A5E5A010C0FFEE1");
    EXPECT_FALSE(v["read_back"].items[1]["made"].boolean);
    EXPECT_TRUE(v["idcodes"].is_null());
    // the log holds the same record, on one line
    const auto log = lines_of(folder.file("log.jsonl"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0] + "\n", read_all(folder.file("result.json")));
}

// The demo with one bit of its third verified word changed: the memory device's READ register
// steps on at every try, so the ten tries read on through the memory and the last comes back far
// off; the first came back one bit off. The report, --explain and the record show that first
// try beside the last. An IDCODE read the same every try shows none in the report or --explain,
// and the record has both captures, the same.
TEST_F(CliResult, a_retried_scan_shows_and_records_its_first_capture_beside_the_last) {
    std::string demo = read_all(std::string(TAPSMITH_SOURCE_DIR) + "/examples/demo.svf");
    const std::size_t word = demo.find("TDO (6D656420) MASK");
    ASSERT_NE(word, std::string::npos);
    demo.replace(word, 14, "TDO (6D656421)");
    folder.write("demo.svf", demo);
    folder.write("board.svf", failing_program);
    struct Case {
        const char* file;
        const char* retries;
        std::string location;
        std::string back;
        std::string first;      // the report's first try line after the back line; empty: none
        std::string explained;  // the first two lines --explain writes
        const char* first_captured;
        bool first_differs;
        std::int64_t first_differing_bits;
        std::int64_t errors;
    };
    const Case cases[] = {
        {"demo.svf", "10", "Line  86  SDR       ", " back: 61206465", " first try: 6D656420",
         "Line  86  SDR       bits 2, 6, 16, 18, 22, 26-27 differ: 7 of 32 under the mask\n"
         "Line  86  SDR       first try: bit 0 differs: 1 of 32 under the mask\n",
         "6D656420", true, 1, 70},
        {"board.svf", "3", "Line   5  SDR       ", " back: 1A5E5A010C0FFEE1", "",
         "Line   5  SDR       bits 0-1 differ: 2 of 64 under the mask\n", "1A5E5A010C0FFEE1", false, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r =
            run({"--on-error", "retry", "--retries", c.retries, "--explain", "--result", "result.json", c.file});
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        std::vector<std::string> report;
        std::istringstream out(r.out);
        for (std::string line; std::getline(out, line);) report.push_back(line);
        const auto back = std::find(report.begin(), report.end(), c.location + c.back);
        ASSERT_NE(back, report.end()) << r.out;
        ASSERT_LT(back + 2, report.end());
        std::vector<std::string> after{c.location + " FAILED AFTER " + c.retries + " TRIES"};
        if (!c.first.empty()) after.insert(after.begin(), c.location + c.first);
        EXPECT_EQ(std::vector<std::string>(back + 1, back + 1 + static_cast<std::ptrdiff_t>(after.size())), after);
        EXPECT_EQ(r.err.substr(0, c.explained.size()), c.explained);

        const JsonValue v = record();
        EXPECT_EQ(v["errors"].number(), c.errors) << "the first try's line counts as no error";
        const JsonValue& m = v["mismatches"].items.at(0);
        const JsonValue& data = m["parts"].items.back();
        ASSERT_EQ(data["part"].text, "data");
        EXPECT_EQ(data["first_captured"].text, c.first_captured);
        EXPECT_EQ(data["first_differs"].boolean, c.first_differs);
        EXPECT_EQ(data["first_differing_bits"].number(), c.first_differing_bits);
        EXPECT_EQ(data["first_range_count"].number(),
                  static_cast<std::int64_t>(data["first_differing_ranges"].items.size()));
        EXPECT_EQ(data["captured"].text, c.back.substr(7));
    }
    // a single try has no first try beside it
    ASSERT_EQ(run({"--on-error", "retry", "--retries", "1", "--result", "result.json", "board.svf"}).status, 1);
    const JsonValue single = record();
    const JsonValue& data = single["mismatches"].items.at(0)["parts"].items.back();
    EXPECT_TRUE(data.has("captured"));
    EXPECT_FALSE(data.has("first_captured"));
    EXPECT_FALSE(data.has("first_differs"));
}

TEST_F(CliResult, the_first_hundred_failed_scans_are_listed_and_all_are_counted) {
    std::string program = "STATE RESET;\n";
    for (int k = 0; k < 150; ++k) program += "SDR 32 TDI (0) TDO (FFFFFFFF);\n";
    folder.write("many.svf", program);
    const auto r = run({"--on-error", "retry", "--retries", "1", "--quiet", "--result", "result.json", "many.svf"});
    ASSERT_EQ(r.status, 1) << r.err;
    const JsonValue v = record();
    EXPECT_EQ(v["mismatch_total"].number(), 150);
    ASSERT_EQ(v["mismatches"].items.size(), 100u);
    EXPECT_EQ(v["mismatches"].items.front()["line"].number(), 2);
    EXPECT_EQ(v["mismatches"].items.back()["line"].number(), 101);
}

TEST_F(CliResult, a_lost_link_and_a_preflight_refusal_are_recorded_too) {
    folder.write("board.svf", failing_program);
    auto r = run({"--result", "result.json", "board.svf"}, "fail_link_after = 4\n");
    ASSERT_EQ(r.status, 3) << r.out << r.err;
    JsonValue v = record();
    EXPECT_EQ(v["exit_status"].number(), 3);
    EXPECT_EQ(v["outcome"].text, "adapter");
    EXPECT_NE(v["message"].text.find("fail_link_after = 4"), std::string::npos) << "the reason, not the box after it";
    EXPECT_EQ(v["mismatch_total"].number(), 0) << "a scan of a lost link is no mismatch";

    // the chain is read for the preflight: its IDCODEs go into the record, also when it refuses
    r = run({"--chain", "5,4", "--result", "result.json", "board.svf"});
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    v = record();
    EXPECT_EQ(v["outcome"].text, "refused");
    EXPECT_TRUE(v["commands"].is_null()) << "nothing was played";
    ASSERT_EQ(v["idcodes"].items.size(), 2u);
    EXPECT_EQ(v["idcodes"].items[0].text, "0x0C0FFEE1");
    EXPECT_EQ(v["idcodes"].items[1].text, "0x1A5E5A01");
    EXPECT_EQ(v["options"]["chain"].text, "5,4");
}

TEST_F(CliResult, a_serial_the_pattern_refuses_plays_nothing_and_is_recorded) {
    folder.write("board.svf", failing_program);
    const auto r =
        run({"--serial", "SN-42", "--serial-pattern", "SN-[0-9]{4}", "--result-log", "log.jsonl", "board.svf"},
            "trace = trace.txt\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "") << "no pass ran";
    EXPECT_NE(r.err.find("\"SN-42\" does not match --serial-pattern"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("trace.txt"))) << "the adapter was never opened";
    const auto log = lines_of(folder.file("log.jsonl"));
    ASSERT_EQ(log.size(), 1u);
    const auto v = testing::parse_json(log[0]);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["outcome"].text, "refused");
    EXPECT_EQ((*v)["exit_status"].number(), 2);
    EXPECT_EQ((*v)["board_serial"].text, "SN-42");
}

TEST_F(CliResult, flags_that_cannot_go_together_are_usage_errors) {
    folder.write("board.svf", failing_program);
    const std::vector<std::vector<std::string>> cases = {
        {"--serial-pattern", "SN-(", "--serial", "SN-1", "board.svf"},
        {"--serial-pattern", "SN-.*", "board.svf"},
        {"--record-scan", "0", "board.svf"},
        {"--record-scan", "5", "--format", "xsvf", "board.svf"},
        {"--serials", "board.svf"},
        {"--usb-path", "1-0", "board.svf"},
        {"--usb-path", "4.2", "board.svf"},
        {"--station", "station.ini", "--serial", "SN-1", "board.svf"},
        {"--detect", "--result", "result.json"},
    };
    for (const auto& flags : cases) {
        SCOPED_TRACE(flags[0] + " " + flags[1]);
        const auto r = run(flags);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliResult, an_aborted_run_is_recorded_when_it_stops) {
    // a wait of 60 s that Ctrl-C ends early; line buffering lets the test see the pass begin
    folder.write("wait.svf", "STATE IDLE;\nRUNTEST 60000000 TCK;\nSDR 8 TDI (00);\n");
    const testing::ScopedEnv sim("TAPSMITH_SIM", folder.write("sim.conf", ""));
    // stdbuf preloads its library ahead of everything, which an AddressSanitizer build refuses
    // unless told that the order does not matter
    const char* asan = std::getenv("ASAN_OPTIONS");
    const testing::ScopedEnv asan_order("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") +
                                                            (asan != nullptr && *asan != '\0' ? ":" : "") +
                                                            "verify_asan_link_order=0");
    testing::BackgroundProcess cli(
        "/usr/bin/stdbuf",
        {"-oL", std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", "--settings", "/dev/null", "--device", "corvex",
         "--runtest", "us", "--no-syntax-check", "--result", folder.file("result.json"), folder.file("wait.svf")});
    std::optional<std::string> line;
    while ((line = cli.read_line(30000)) && *line != "RUNNING") {
    }
    ASSERT_TRUE(line) << "the execute pass never began";
    ::kill(cli.pid(), SIGINT);
    EXPECT_EQ(cli.wait(), 1);
    const JsonValue v = record();
    EXPECT_EQ(v["outcome"].text, "aborted");
    EXPECT_EQ(v["exit_status"].number(), 1);
    EXPECT_EQ(v["commands"].number(), 2) << "the pass stopped after the RUNTEST";
}

// Whole processes appending records of some 40 kB each to one log at once.
TEST_F(CliResult, records_of_processes_that_share_a_log_are_each_one_whole_line) {
    std::string program = "STATE RESET;\n";
    for (int k = 0; k < 120; ++k) program += "SDR 32 TDI (0) TDO (FFFFFFFF);\n";
    const std::string svf = folder.write("many.svf", program);
    const testing::ScopedEnv sim("TAPSMITH_SIM", folder.write("sim.conf", ""));
    const std::string log = folder.file("log.jsonl");
    constexpr int processes = 6;
    std::vector<std::unique_ptr<testing::BackgroundProcess>> running;
    for (int p = 0; p < processes; ++p)
        running.push_back(std::make_unique<testing::BackgroundProcess>(
            std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli",
            std::vector<std::string>{"--settings", "/dev/null", "--device", "corvex", "--on-error", "retry",
                                     "--retries", "1", "--quiet", "--serial", "B" + std::to_string(p), "--result-log",
                                     log, svf}));
    for (auto& p : running) EXPECT_EQ(p->wait(), 1);
    const auto lines = lines_of(log);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(processes));
    std::vector<bool> seen(processes, false);
    for (const std::string& line : lines) {
        EXPECT_GT(line.size(), 30000u);
        const auto v = testing::parse_json(line);
        ASSERT_TRUE(v) << line.substr(0, 100);
        EXPECT_EQ((*v)["mismatch_total"].number(), 120);
        seen[static_cast<std::size_t>(std::stoi((*v)["board_serial"].text.substr(1)))] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), processes);
}

}  // namespace
}  // namespace tapsmith::cli
