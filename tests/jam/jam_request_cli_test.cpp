// tapsmith-cli on a player with the request entry: the flags that reach it, the report printed
// once, the exit status and the record of each ending, Ctrl-C, Jam 1.x files and a station whose
// slots each have their own .out and .err files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "run_command.hpp"
#include "support/json_value.hpp"
#include "support/sim_environment.hpp"

extern char** environ;

namespace tapsmith::jam {
namespace {

using testing::CommandResult;
using testing::JsonValue;

const std::string separator = "------------------------------";

// tapsmith-cli copied into a folder of its own beside one of the test players, which it then
// loads as its JAMPlayer.so.
class JamRequestCli : public ::testing::Test {
protected:
    JamRequestCli() { use_player(TAPSMITH_JAM_FIXTURE_BOTH); }

    void use_player(const std::string& player) {
        for (const std::string& from : {std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", player}) {
            const auto name = std::filesystem::path(from).filename();
            std::filesystem::copy_file(from, folder.path() / name, std::filesystem::copy_options::overwrite_existing);
        }
    }
    std::vector<std::string> with_settings(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--settings", "/dev/null", "--type", "jam", "--device", "Corvex"});
        return args;
    }
    CommandResult cli(const std::vector<std::string>& args) const {
        return testing::run_command(folder.file("tapsmith-cli"), with_settings(args), folder.path().string());
    }
    JsonValue record(const std::string& name) const {
        JsonValue value;
        const auto lines = testing::read_lines(folder.file(name));
        EXPECT_EQ(lines.size(), 1u) << name;
        if (lines.empty()) return value;
        const auto parsed = testing::parse_json(lines.back());
        EXPECT_TRUE(parsed) << lines.back();
        return parsed.value_or(value);
    }

    testing::ScratchFolder folder;
};

TEST_F(JamRequestCli, the_flags_reach_the_player_and_the_report_shows_each_line_once) {
    folder.write("board.jam", "ACTION ERASE = P;\nACTION FAIL = P;\nPROCEDURE P;\nENDPROC;\n");
    const std::vector<std::string> args = {"--action", "FAIL",      "--define",  "DO_X=1", "--define", "N=$1F",
                                           "--enable", "DO_BLANK",  "--disable", "DO_V",   "--chain",  "10,8",
                                           "--tap",    "1",         "--port",    "3",      "--tck",    "2",
                                           "--target", "ignored:1", "board.jam"};
    const std::string out =
        "ACTION ERASE = P;\nACTION FAIL = P;\n" + separator + "\nRunning ... FAIL\n\nfixture: verify failed\n" +
        separator + "\nrequest entry\njam: board.jam\naction: FAIL\ndriver: " + folder.file("cvxlink.so") +
        "\ndevice: Corvex kind 2\nport: 3\nspeed: 3\ntarget: ignored:1\nvcd: \nchain: 10,8\ntap: 1\npreflight: 1\n"
        "define: DO_X=1\ndefine: N=$1F\nenable: DO_BLANK\ndisable: DO_V\nExit code 11: Verify failure\n";
    const auto quiet = cli(args);
    EXPECT_EQ(quiet.status, 1) << quiet.err;
    EXPECT_EQ(quiet.out, out);
    EXPECT_EQ(quiet.err, "");
    // --verbose: the player's lines on standard error as they come, the report unchanged
    std::vector<std::string> verbose_args = args;
    verbose_args.insert(verbose_args.begin(), "--verbose");
    const auto verbose = cli(verbose_args);
    EXPECT_EQ(verbose.out, out);
    EXPECT_NE(verbose.err.find("request entry\njam: board.jam\naction: FAIL\n"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("fixture: verify failed\nExit code 11: Verify failure\n"), std::string::npos);
}

TEST_F(JamRequestCli, each_ending_has_its_exit_status_and_its_record) {
    folder.write("board.jam",
                 "ACTION ERASE = P;\nACTION FAIL = P;\nACTION EXIT_3 = P;\nACTION FILE_ERROR = P;\n"
                 "ACTION ADAPTER = P;\nACTION BAD = P;\nACTION EXPORT = P;\nACTION REFUSE = P;\n");
    folder.write("legacy.jam", "NOTE JAM_VERSION \"1.0\";\nLET X = 1;\n");
    struct Case {
        const char* what;
        std::string player;
        std::vector<std::string> args;
        int status;
        const char* outcome;
        const char* entry;       // "" for null
        std::int64_t exit_code;  // -1 for null
        const char* crc;         // "" for null
    };
    const std::string both = TAPSMITH_JAM_FIXTURE_BOTH, first = TAPSMITH_JAM_FIXTURE_FIRST,
                      request = TAPSMITH_JAM_FIXTURE_REQUEST;
    const Case cases[] = {
        {"exit code 0, .err empty", both, {"--action", "ERASE", "board.jam"}, 0, "passed", "request", 0, "none"},
        {"exit code 11 and an .err line", both, {"--action", "FAIL", "board.jam"}, 1, "errors", "request", 11, "none"},
        {"exit code 3, .err empty", both, {"--action", "EXIT_3", "board.jam"}, 1, "errors", "request", 3, "none"},
        {"a file the player cannot parse",
         both,
         {"--action", "FILE_ERROR", "board.jam"},
         2,
         "usage",
         "request",
         0,
         "none"},
        {"the adapter failed", both, {"--action", "ADAPTER", "board.jam"}, 3, "adapter", "request", 0, "none"},
        {"an unknown name", both, {"--action", "BAD", "board.jam"}, 2, "usage", "request", 0, "none"},
        {"the CRC matched", both, {"--action", "EXPORT", "board.jam"}, 0, "passed", "request", 0, "matched"},
        {"the choice cancelled", both, {"board.jam"}, 1, "aborted", "", -1, ""},
        {"the first entry point, .err empty", first, {"--action", "ERASE", "board.jam"}, 0, "passed", "first", -1, ""},
        {"the first entry point, an .err line", first, {"--action", "FAIL", "board.jam"}, 1, "errors", "first", -1, ""},
        {"the request refused and no first entry",
         request,
         {"--action", "REFUSE", "board.jam"},
         2,
         "usage",
         "",
         -1,
         ""},
        {"a Jam 1.x file runs from its top", both, {"legacy.jam"}, 0, "passed", "request", 0, "none"},
        {"a Jam 1.x file and --action", both, {"--action", "PROGRAM", "legacy.jam"}, 2, "usage", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_player(c.player);
        std::filesystem::remove(folder.file("r.json"));
        std::vector<std::string> args = {"--result", "r.json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const JsonValue rec = record("r.json");
        EXPECT_EQ(rec["exit_status"].number(), c.status);
        EXPECT_EQ(rec["outcome"].text, c.outcome);
        EXPECT_EQ(rec["program"]["sha256"].text.size(), 64u);
        const JsonValue& jam = rec["jam"];
        ASSERT_EQ(jam.kind, JsonValue::Kind::Object);
        EXPECT_EQ(jam["entry"].text, c.entry);
        EXPECT_EQ(jam["entry"].is_null(), std::string(c.entry).empty());
        EXPECT_EQ(jam["exit_code"].is_null() ? -1 : jam["exit_code"].number(), c.exit_code);
        EXPECT_EQ(jam["crc"].text, c.crc);
    }
}

TEST_F(JamRequestCli, the_record_holds_the_action_procedures_defines_and_every_export) {
    folder.write("board.jam", "ACTION EXPORT = P;\n");
    const auto r = cli({"--result-log", "log.jsonl", "--define", "A=1", "--define", "B=2", "--enable", "E1",
                        "--disable", "D1", "--disable", "D2", "board.jam"});
    EXPECT_EQ(r.status, 0) << r.err;
    const JsonValue jam = record("log.jsonl")["jam"];
    EXPECT_EQ(jam["action"].text, "EXPORT");
    const auto texts = [](const JsonValue& list) {
        std::vector<std::string> out;
        for (const JsonValue& item : list.items) out.push_back(item.text);
        return out;
    };
    EXPECT_EQ(texts(jam["defines"]), (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_EQ(texts(jam["enable"]), (std::vector<std::string>{"E1"}));
    EXPECT_EQ(texts(jam["disable"]), (std::vector<std::string>{"D1", "D2"}));
    EXPECT_EQ(jam["exit_label"].text, "Success");
    EXPECT_TRUE(jam["error_line"].is_null());
    ASSERT_EQ(jam["exports"].items.size(), 2u);
    EXPECT_EQ(jam["exports"].items[0]["key"].text, "IDCODE");
    EXPECT_EQ(jam["exports"].items[0]["value"].text, "020F20DD");
    EXPECT_EQ(jam["exports"].items[1]["key"].text, "USERCODE");
    EXPECT_EQ(jam["exports_dropped"].number(), 0);
}

TEST_F(JamRequestCli, ctrl_c_aborts_the_player_and_the_record_is_written) {
    folder.write("board.jam", "ACTION WAIT_FOR_SIGNAL = P;\n");
    std::vector<std::string> words = {folder.file("tapsmith-cli")};
    for (const std::string& a : with_settings({"--verbose", "--result", "r.json", "board.jam"})) words.push_back(a);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addclose(&actions, err[1]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    // the player says it waits (a live line on standard error) before Ctrl-C is pressed
    std::string text;
    char buffer[4096];
    for (ssize_t got;
         text.find("waiting for Abort\n") == std::string::npos && (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::kill(pid, SIGINT);
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_EQ(text.find("never asked to stop"), std::string::npos);
    const JsonValue rec = record("r.json");
    EXPECT_EQ(rec["outcome"].text, "aborted");
    EXPECT_EQ(rec["exit_status"].number(), 1);
}

TEST_F(JamRequestCli, station_slots_write_their_own_player_files) {
    folder.write("board.jam", "ACTION PATHS = P;\n");
    folder.write("station.ini", "[slot left]\ndevice = Corvex\nport = 0\n[slot right]\ndevice = Corvex\nport = 1\n");
    const auto r = cli({"--station", "station.ini", "--action", "PATHS", "--result-log", "log.jsonl", "board.jam"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = testing::read_lines(folder.file("log.jsonl"));
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> outs;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        const auto parsed = testing::parse_json(lines[k]);
        ASSERT_TRUE(parsed);
        const JsonValue& rec = *parsed;
        EXPECT_EQ(rec["outcome"].text, "passed");
        const JsonValue& exports = rec["jam"]["exports"];
        ASSERT_EQ(exports.items.size(), 2u);
        const std::string out = exports.items[0]["value"].text;
        const std::string err = exports.items[1]["value"].text;
        // the log has the records in the order the slots ended
        const std::string stem = std::string("/slot-") + (rec["slot"].text == "left" ? "0" : "1") + "-player";
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), stem.size() + 4)), stem + ".out");
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), stem.size() + 4)), stem + ".err");
        outs.push_back(out);
    }
    EXPECT_NE(outs[0], outs[1]);
    // nothing beside the JAM file, which the slots share
    EXPECT_FALSE(std::filesystem::exists(folder.file("board.out")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("board.err")));
}

}  // namespace
}  // namespace tapsmith::jam
