// JAMPlayer.so's second entry point on the simulated adapter: small programs and what their
// .out and .err files, callbacks and result say; the files and requests it refuses before
// anything reaches the adapter; Abort during a long wait and an endless loop; the first entry
// point.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "player_library.hpp"
#include "stapl/file_crc.hpp"

namespace tapsmith::testing {
namespace {

// One device with a 10-bit instruction register; instruction 0x001 selects its IDCODE.
const std::string one_device = "device = plain ir=10 idcode=0x0F8031CF\n";

struct Case {
    const char* name;
    std::string text;                      // the file
    std::function<void(Request&)> adjust;  // the request's changes; null: none
    std::uint32_t outcome;
    std::int32_t exit_code;
    std::string label;
    std::uint32_t error_line;
    Lines out;
    Lines err;
    bool reaches_adapter;  // the simulated adapter was connected
};

std::string with_crc(const std::string& text, bool right) {
    const std::uint16_t crc = static_cast<std::uint16_t>(stapl::crc16_x25_without_cr(text) ^ (right ? 0 : 1));
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(crc));
    return text + "CRC " + digits + ";\n";
}

const std::string idcode_body =
    "BOOLEAN id[32];\nIRSCAN 10, $001;\nDRSCAN 32, $FFFFFFFF, CAPTURE id[];\n"
    "PRINT \"IDCODE \", INT(id[31..0]);\nEXPORT \"IDCODE\", id[];\nEXPORT \"COUNT\", 7;\n";

std::vector<Case> cases() {
    const auto action = [](std::string name) { return [name](Request& r) { r.action = name; }; };
    return {
        {"the IDCODE is printed and exported, the exit line is the standard one",
         stapl_run(idcode_body),
         nullptr,
         TAPSMITH_JAM_OUTCOME_EXITED,
         0,
         "Success",
         0,
         {"IDCODE 260059599", "IDCODE = 0F8031CF", "COUNT = 7", "Exit code 0: Success"},
         {},
         true},
        {"a failing COMPARE leads to the file's exit code and its label",
         stapl_run("BOOLEAN ok;\nIRSCAN 10, $001;\nDRSCAN 32, $FFFFFFFF, COMPARE $12345677, $FFFFFFFF, ok;\n"
                   "IF !ok THEN EXIT 6;\n"),
         nullptr,
         TAPSMITH_JAM_OUTCOME_EXITED,
         6,
         "Unrecognized device ID",
         0,
         {"Exit code 6: Unrecognized device ID"},
         {},
         true},
        {"a code of the file's own has no label",
         stapl_run("PRINT \"own\";\nEXIT -3;\n"),
         nullptr,
         TAPSMITH_JAM_OUTCOME_EXITED,
         -3,
         "",
         0,
         {"own", "Exit code -3"},
         {},
         true},
        {"a division by zero ends the run on its line",
         stapl_run("INTEGER z = 0;\nINTEGER q;\nq = 5 / z;\n"),
         nullptr,
         TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR,
         0,
         "",
         5,
         {"Ended by an error at line 5"},
         {"Line 5: division by zero"},
         true},
        {"an index out of range ends the run on its line",
         stapl_run("BOOLEAN a[4];\nBOOLEAN b;\nb = a[4];\n"),
         nullptr,
         TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR,
         0,
         "",
         5,
         {"Ended by an error at line 5"},
         {"Line 5: index out of range: A[4] of an array of 4"},
         true},
        {"a file whose CRC matches is played",
         with_crc(stapl_run("PRINT \"played\";\n"), true),
         nullptr,
         TAPSMITH_JAM_OUTCOME_EXITED,
         0,
         "Success",
         0,
         {"played", "Exit code 0: Success"},
         {},
         true},
        {"a file whose CRC does not match is not played: it may be damaged",
         with_crc(stapl_run(idcode_body), false),
         nullptr,
         TAPSMITH_JAM_OUTCOME_FILE_ERROR,
         0,
         "",
         10,
         {"Not played: the file was refused"},
         {},  // the CRC line, checked by its start below
         false},
        {"a syntax error refuses the file with its line",
         stapl_run("PRINT \"a\";\nIRSCAN 10 $001;\n"),
         nullptr,
         TAPSMITH_JAM_OUTCOME_FILE_ERROR,
         0,
         "",
         4,
         {"Not played: the file was refused"},
         {},
         false},
        {"VECTOR is refused: no adapter here has parallel pins",
         stapl_run("VECTOR 4, $F;\n"),
         nullptr,
         TAPSMITH_JAM_OUTCOME_FILE_ERROR,
         0,
         "",
         3,
         {"Not played: the file was refused"},
         {"Line 3: VECTOR drives parallel pins, which no JTAG adapter here has: the file cannot be played"},
         false},
        {"an action the file does not have",
         stapl_run(""),
         action("ERASE"),
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         0,
         "",
         0,
         {"Not played: the request was refused"},
         {"the file has no action ERASE: its actions are RUN"},
         false},
        {"an initialisation of a variable the file does not declare",
         stapl_run("INTEGER DO_ERASE = 0;\n"),
         [](Request& r) { r.defines = {"DO_VERIFY=1"}; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         0,
         "",
         0,
         {"Not played: the request was refused"},
         {"the initialisation DO_VERIFY=1 names no variable the file declares"},
         false},
        {"an initialisation that is no NAME=VALUE",
         stapl_run("INTEGER DO_ERASE = 0;\n"),
         [](Request& r) { r.defines = {"DO_ERASE"}; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         0,
         "",
         0,
         {"Not played: the request was refused"},
         {"the initialisation \"DO_ERASE\" is not NAME=VALUE with a whole number"},
         false},
        {"an initialisation replaces the declared value",
         stapl_run("INTEGER DO_ERASE = 0;\nPRINT \"erase \", DO_ERASE;\n"),
         [](Request& r) { r.defines = {"do_erase=1"}; },
         TAPSMITH_JAM_OUTCOME_EXITED,
         0,
         "Success",
         0,
         {"erase 1", "Exit code 0: Success"},
         {},
         true},
        {"a procedure the action does not list cannot be switched on",
         stapl_run(""),
         [](Request& r) { r.enable = {"VERIFY"}; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         0,
         "",
         0,
         {"Not played: the request was refused"},
         {"the action RUN has no procedure VERIFY"},
         false},
        {"only an OPTIONAL procedure is switched on",
         "ACTION RUN = MAIN, CHECK RECOMMENDED;\nPROCEDURE MAIN;\nENDPROC;\nPROCEDURE CHECK;\nENDPROC;\n",
         [](Request& r) { r.enable = {"CHECK"}; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         0,
         "",
         0,
         {"Not played: the request was refused"},
         {"the procedure CHECK of the action RUN is not OPTIONAL: it cannot be switched on"},
         false},
        {"OPTIONAL procedures run when switched on, RECOMMENDED ones not when switched off",
         "ACTION RUN = A OPTIONAL, B RECOMMENDED, C;\nPROCEDURE A;\nPRINT \"A\";\nENDPROC;\n"
         "PROCEDURE B;\nPRINT \"B\";\nENDPROC;\nPROCEDURE C;\nPRINT \"C\";\nENDPROC;\n",
         [](Request& r) {
             r.enable = {"a"};
             r.disable = {"B"};
         },
         TAPSMITH_JAM_OUTCOME_EXITED,
         0,
         "Success",
         0,
         {"A", "C", "Exit code 0: Success"},
         {},
         true},
        {"a Jam 1.x file runs from its top, steered by its variables",
         "NOTE JAM_VERSION \"1.0\";\nBOOLEAN DO_X = 0;\nPRINT \"x \", DO_X;\nEXIT 0;\n",
         [](Request& r) {
             r.action = "";
             r.defines = {"DO_X=1"};
         },
         TAPSMITH_JAM_OUTCOME_EXITED,
         0,
         "Success",
         0,
         {"x 1", "Exit code 0: Success"},
         {},
         true},
        {"a Jam 1.x file has no procedures to switch",
         "NOTE JAM_VERSION \"1.0\";\nBOOLEAN DO_X = 0;\nEXIT 0;\n",
         [](Request& r) { r.disable = {"DO_X"}; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         0,
         "",
         0,
         {"Not played: the request was refused"},
         {"a Jam 1.x file has no procedures to switch on or off: it is steered by its variables"},
         false},
        {"an unknown device kind",
         stapl_run(""),
         [](Request& r) { r.device_kind = 99; },
         TAPSMITH_JAM_OUTCOME_BAD_REQUEST,
         0,
         "",
         0,
         {"Not played: the request was refused"},
         {"no adapter is of the device kind 99"},
         false},
        {"a driver library that is not there",
         stapl_run(""),
         [](Request& r) { r.driver_library = r.out_path + ".no_such_library.so"; },
         TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR,
         0,
         "",
         0,
         {"Ended by an adapter failure"},
         {"Appropriate driver NOT FOUND"},
         false},
    };
}

class JamPlayerRequest : public ::testing::Test {
protected:
    SimEnvironment sim{one_device};
};

TEST_F(JamPlayerRequest, each_program_ends_as_it_should_and_both_files_say_so) {
    ASSERT_NE(PlayerLibrary::get().request, nullptr) << PlayerLibrary::get().library.load_error();
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Request r(sim.folder(), "case" + std::to_string(++n));
        sim.folder().write("case" + std::to_string(n) + ".jam", c.text);
        if (c.adjust) c.adjust(r);
        const std::size_t trace_before = sim.trace_exists() ? sim.trace_lines().size() : 0;
        ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
        EXPECT_EQ(r.result.outcome, c.outcome);
        EXPECT_EQ(r.result.exit_code, c.exit_code);
        EXPECT_EQ(std::string(r.result.exit_label), c.label);
        EXPECT_EQ(r.result.error_line, c.error_line);
        EXPECT_EQ(r.out_lines, c.out);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err_lines, c.err);
        }
        EXPECT_EQ(r.err_lines.empty(), c.outcome == TAPSMITH_JAM_OUTCOME_EXITED);
        // the files hold what the callbacks were told, line for line
        EXPECT_EQ(file_lines(r.out_path), r.out_lines);
        EXPECT_EQ(file_lines(r.err_path), r.err_lines);
        EXPECT_EQ(std::string(r.result.message).empty(), c.outcome == TAPSMITH_JAM_OUTCOME_EXITED);
        const std::size_t trace_after = sim.trace_exists() ? sim.trace_lines().size() : 0;
        EXPECT_EQ(trace_after > trace_before, c.reaches_adapter);
    }
}

TEST_F(JamPlayerRequest, a_crc_mismatch_names_both_values_and_the_line) {
    Request r(sim.folder(), "board");
    const std::string text = with_crc(stapl_run(idcode_body), false);
    sim.folder().write("board.jam", text);
    ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
    EXPECT_EQ(r.result.crc, static_cast<std::uint32_t>(TAPSMITH_JAM_CRC_MISMATCHED));
    ASSERT_EQ(r.err_lines.size(), 1u);
    const stapl::CrcCheck crc = stapl::check_file_crc(text);
    char expected[64];
    std::snprintf(expected, sizeof expected, "gives %04X, its text gives %04X", crc.expected, crc.computed);
    EXPECT_EQ(r.err_lines[0].rfind("Line 10: CRC mismatch: the file's CRC statement ", 0), 0u) << r.err_lines[0];
    EXPECT_NE(r.err_lines[0].find(expected), std::string::npos) << r.err_lines[0];
    EXPECT_NE(r.err_lines[0].find("is not played"), std::string::npos);
    EXPECT_FALSE(sim.trace_exists()) << "a device was reached";
}

// A JAM file named board.out gets an .out path that is its own: it is never emptied.
TEST_F(JamPlayerRequest, an_output_file_that_is_the_jam_file_is_not_written) {
    for (const bool out : {true, false}) {
        SCOPED_TRACE(out ? "the .out file" : "the .err file");
        Request r(sim.folder(), "board");
        const std::string text = stapl_run("PRINT \"x\";\n");
        sim.folder().write("board.jam", text);
        (out ? r.out_path : r.err_path) = sim.folder().file("./board.jam");
        ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
        EXPECT_EQ(r.result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_FILE_ERROR));
        EXPECT_NE(std::string(r.result.message).find("is the JAM file itself"), std::string::npos);
        EXPECT_EQ(read_lines(r.jam_path).size(), 4u) << "the JAM file was changed";
        EXPECT_FALSE(sim.trace_exists());
    }
}

TEST_F(JamPlayerRequest, compiled_byte_code_is_refused_before_it_is_read) {
    Request r(sim.folder(), "board");
    sim.folder().write("board.jam", std::string("JBC\0\x01\x02\x03 ACTION", 14));
    ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
    EXPECT_EQ(r.result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_FILE_ERROR));
    ASSERT_EQ(r.err_lines.size(), 1u);
    EXPECT_NE(r.err_lines[0].find("is compiled byte code (a .jbc file)"), std::string::npos) << r.err_lines[0];
    EXPECT_EQ(r.out_lines, Lines{"Not played: the file was refused"});
}

TEST_F(JamPlayerRequest, progress_follows_the_file_and_then_its_own_figure) {
    // Ten moves on lines 3 to 12 of 18, then the file's own figure from line 13 on: the
    // position in the file is told up to there, and no more after it.
    std::string body;
    for (int i = 0; i < 10; ++i) body += "STATE IDLE;\n";
    body += "EXPORT \"PERCENT_DONE\", 70;\nSTATE IDLE;\nEXPORT \"percent_done\", 90;\nSTATE IDLE;\n";
    Request r(sim.folder(), "board");
    sim.folder().write("board.jam", stapl_run(body));
    ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
    ASSERT_EQ(r.result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_EXITED));
    ASSERT_GE(r.progress.size(), 4u);
    EXPECT_EQ(r.progress.front(), 0u);
    // rising by the line, told only when it changes
    for (std::size_t i = 1; i < r.progress.size(); ++i) EXPECT_LT(r.progress[i - 1], r.progress[i]) << i;
    const std::vector<std::uint32_t> tail(r.progress.end() - 3, r.progress.end());
    EXPECT_EQ(tail, (std::vector<std::uint32_t>{70, 90, 100}));
    EXPECT_EQ(r.progress[r.progress.size() - 4], 12u * 100 / 18);
    // the figure is progress, not a result of the file
    EXPECT_EQ(r.out_lines, Lines{"Exit code 0: Success"});
    EXPECT_EQ(r.exports, (Lines{"PERCENT_DONE=70", "percent_done=90"}));
}

struct AbortCase {
    const char* name;
    std::string body;
    int abort_at_poll;
};

// should_abort says yes at its n-th call; nothing here depends on how long anything takes.
TEST_F(JamPlayerRequest, abort_ends_a_long_wait_and_an_endless_loop) {
    const AbortCase abort_cases[] = {
        {"a wait of 100 seconds", "WAIT 100000000 USEC;\nPRINT \"after\";\n", 3},
        {"clocking for 100 seconds", "WAIT IDLE, 100000 CYCLES, 100000000 USEC, IDLE;\nPRINT \"after\";\n", 3},
        {"a loop without end", "INTEGER i = 0;\nAGAIN: i = i + 1;\nGOTO AGAIN;\n", 5},
    };
    int n = 0;
    for (const AbortCase& c : abort_cases) {
        SCOPED_TRACE(c.name);
        Request r(sim.folder(), "abort" + std::to_string(++n));
        sim.folder().write("abort" + std::to_string(n) + ".jam", stapl_run(c.body));
        r.abort_at_poll = c.abort_at_poll;
        ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
        EXPECT_EQ(r.result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_ABORTED));
        EXPECT_EQ(r.polls, c.abort_at_poll) << "asked again after the answer was yes";
        ASSERT_FALSE(r.out_lines.empty());
        EXPECT_EQ(r.out_lines.back().rfind("Aborted at line ", 0), 0u) << r.out_lines.back();
        EXPECT_EQ(std::count(r.out_lines.begin(), r.out_lines.end(), "after"), 0);
        EXPECT_TRUE(r.err_lines.empty());
    }
}

// A program that prints without end fills its .out file up to the limit and no further: one
// line tells that the rest is left out, and the run's last line still comes.
TEST_F(JamPlayerRequest, an_endless_print_stops_at_the_limit_of_the_out_file) {
    const std::string line(1000, 'x');
    Request r(sim.folder(), "board");
    sim.folder().write("board.jam", stapl_run("AGAIN: PRINT \"" + line + "\";\nGOTO AGAIN;\n"));
    // two statements a line, a poll every 256 of them: some 38 MB asked for
    r.abort_at_poll = 300;
    ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
    EXPECT_EQ(r.result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_ABORTED));
    constexpr std::uintmax_t limit = std::uintmax_t{16} << 20;
    EXPECT_LE(std::filesystem::file_size(r.out_path), limit + 200);
    EXPECT_GT(std::filesystem::file_size(r.out_path), limit - 2000);
    ASSERT_GE(r.out_lines.size(), 3u);
    EXPECT_EQ(r.out_lines[r.out_lines.size() - 2], "... the lines after this one are left out: the file is full");
    EXPECT_EQ(r.out_lines.back().rfind("Aborted at line ", 0), 0u);
    EXPECT_EQ(std::count(r.out_lines.begin(), r.out_lines.end(), line) + 2,
              static_cast<std::ptrdiff_t>(r.out_lines.size()));
}

TEST_F(JamPlayerRequest, a_lost_link_is_an_adapter_error_with_the_adapters_message) {
    SimEnvironment failing{one_device + "fail_link_after = 6\n"};
    Request r(failing.folder(), "board");
    std::string body;
    for (int i = 0; i < 10; ++i) body += "IRSCAN 10, $001;\n";
    failing.folder().write("board.jam", stapl_run(body + "PRINT \"after\";\n"));
    ASSERT_EQ(r.play(), TAPSMITH_JAM_REQUEST_DONE);
    EXPECT_EQ(r.result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR));
    EXPECT_GT(r.result.error_line, 2u);
    EXPECT_LT(r.result.error_line, 13u);
    const std::string at = "Line " + std::to_string(r.result.error_line) + ": ";
    ASSERT_GE(r.err_lines.size(), 2u);
    EXPECT_EQ(r.err_lines[r.err_lines.size() - 2], "Connection to TARGET has been lost");
    EXPECT_EQ(r.err_lines.back(), at + "the adapter: the link was lost");
    EXPECT_EQ(r.out_lines, Lines{"Ended by an adapter failure at line " + std::to_string(r.result.error_line)});
}

TEST_F(JamPlayerRequest, requests_it_does_not_understand_are_refused_untouched) {
    Request r(sim.folder(), "board");
    sim.folder().write("board.jam", stapl_run(""));
    TapsmithJamResult result{};
    result.struct_size = sizeof result;
    TapsmithJamRequest request{};
    request.version = TAPSMITH_JAM_REQUEST_VERSION;
    request.struct_size = sizeof request;
    request.jam_path = r.jam_path.c_str();
    request.out_path = r.out_path.c_str();
    request.err_path = r.err_path.c_str();
    request.device_kind = 2;
    request.driver_library = r.driver_library.c_str();
    const auto call = PlayerLibrary::get().request;
    struct Refused {
        const char* name;
        std::function<void(TapsmithJamRequest&, TapsmithJamResult&)> spoil;
    };
    const Refused refused[] = {
        {"a later version", [](TapsmithJamRequest& q, TapsmithJamResult&) { q.version = 2; }},
        {"a shorter request", [](TapsmithJamRequest& q, TapsmithJamResult&) { q.struct_size -= 8; }},
        {"a shorter result", [](TapsmithJamRequest&, TapsmithJamResult& s) { s.struct_size = 8; }},
        {"no file", [](TapsmithJamRequest& q, TapsmithJamResult&) { q.jam_path = nullptr; }},
        {"a list without its array", [](TapsmithJamRequest& q, TapsmithJamResult&) { q.define_count = 1; }},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        TapsmithJamRequest q = request;
        TapsmithJamResult s = result;
        c.spoil(q, s);
        EXPECT_EQ(call(&q, &s), TAPSMITH_JAM_REQUEST_REFUSED);
        EXPECT_FALSE(std::filesystem::exists(r.out_path));
    }
    EXPECT_EQ(call(nullptr, &result), TAPSMITH_JAM_REQUEST_REFUSED);
    EXPECT_EQ(call(&request, nullptr), TAPSMITH_JAM_REQUEST_REFUSED);
    // and with nothing spoilt it plays, every callback missing
    EXPECT_EQ(call(&request, &result), TAPSMITH_JAM_REQUEST_DONE);
    EXPECT_EQ(result.outcome, static_cast<std::uint32_t>(TAPSMITH_JAM_OUTCOME_EXITED));
    EXPECT_EQ(file_lines(r.out_path), Lines{"Exit code 0: Success"});
}

// The first entry point plays through the Corvex library beside the executable, with the Port
// and TCK of its arguments; a port outside the list is refused, both files written all the same.
TEST_F(JamPlayerRequest, the_seven_argument_entry_point_writes_both_files) {
    struct Seven {
        const char* name;
        int port_char;
        int speed_index;
        Lines out;
        Lines err;
        std::string init;  // the connection's trace line; empty: none
    };
    const Seven seven[] = {
        {"USB 12 at 850 Khz.",
         '<',
         7,
         {"IDCODE 260059599", "IDCODE = 0F8031CF", "COUNT = 7", "Exit code 0: Success"},
         {},
         "init_jtag_controller port=12 speed=7"},
        {"a port outside the list",
         '0' + 16,
         1,
         {"Not played: the request was refused"},
         {"port 16 is none of the ports 0 to 15"},
         ""},
    };
    int n = 0;
    for (const Seven& c : seven) {
        SCOPED_TRACE(c.name);
        const std::string base = "seven" + std::to_string(++n);
        sim.folder().write(base + ".jam", stapl_run(idcode_body));
        // stale files of an earlier run are emptied first
        sim.folder().write(base + ".err", "stale\r\n");
        char jam[TAPSMITH_JAM_PLAYER_BUFFER_SIZE] = {}, out[TAPSMITH_JAM_PLAYER_BUFFER_SIZE] = {},
             err[TAPSMITH_JAM_PLAYER_BUFFER_SIZE] = {}, action[TAPSMITH_JAM_PLAYER_BUFFER_SIZE] = "RUN";
        std::snprintf(jam, sizeof jam, "%s", sim.folder().file(base + ".jam").c_str());
        std::snprintf(out, sizeof out, "%s", sim.folder().file(base + ".out").c_str());
        std::snprintf(err, sizeof err, "%s", sim.folder().file(base + ".err").c_str());
        const std::size_t trace_before = sim.trace_exists() ? sim.trace_lines().size() : 0;
        PlayerLibrary::get().play(c.port_char, c.speed_index, jam, out, err, action, 1);
        EXPECT_EQ(file_lines(out), c.out);
        EXPECT_EQ(file_lines(err), c.err);
        const Lines trace = sim.trace_exists() ? sim.trace_lines() : Lines{};
        const bool connected =
            std::find(trace.begin() + static_cast<std::ptrdiff_t>(trace_before), trace.end(), c.init) != trace.end();
        EXPECT_EQ(connected, !c.init.empty());
    }
}

}  // namespace
}  // namespace tapsmith::testing
