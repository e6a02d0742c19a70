// ENDDR, ENDIR, STATE and TRST: the moves they log and the errors they report.
#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace tapsmith::testing {
namespace {

using Messages = std::vector<std::string>;

constexpr const char* must_specify = " must specify IRPAUSE, DRPAUSE, RESET, or IDLE";
constexpr const char* not_stable = "invalid STABLE STATE specified";

using StateStatement = LoggingPlayerFixture;

TEST_F(StateStatement, sends_every_named_state_as_one_move_and_checks_the_last) {
    struct Case {
        const char* program;
        const char* moves_log;
        Messages errors;
        long commands;
    };
    const Case cases[] = {
        {"STATE IDLE;\n", "STATE MOVES = RTI ", {}, 1},
        {"state reset idle;\n", "STATE MOVES = TLR RTI ", {}, 1},
        {"STATE IRPAUSE;\n", "STATE MOVES = PAUSE-IR ", {}, 1},
        {"STATE DRSHIFT;\n", "STATE MOVES = SCAN-DR ", {not_stable}, 1},
        {"STATE DRSELECT DRCAPTURE DRSHIFT DREXIT1 DRPAUSE;\n",
         "STATE MOVES = undefined undefined SCAN-DR undefined PAUSE-DR ",
         {},
         1},
        {"STATE FOO;\n", "STATE MOVES = ", {"INVALID STATE \"FOO\"", not_stable}, 1},
        // the rest of the statement after a bad word is skipped
        {"STATE IDLE FOO RESET BAR;\n", "STATE MOVES = RTI ", {"INVALID STATE \"FOO\""}, 1},
        {"STATE ;\n", "STATE MOVES = ", {not_stable}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        host.report.clear();
        write_program(c.program);
        syntax_pass();
        EXPECT_EQ(log_entries("STATE MOVES"), Messages{c.moves_log});
        EXPECT_EQ(error_messages(host.report), c.errors);
        EXPECT_EQ(statistic(host.report, "Commands: "), c.commands);
    }
}

TEST_F(StateStatement, end_states_take_only_reset_idle_drpause_and_irpause) {
    struct Case {
        const char* program;
        Messages end_state_log;
        Messages errors;
    };
    const Case cases[] = {
        {"ENDDR DRPAUSE;\n", {"END DR STATE = PAUSE-DR"}, {}},
        {"ENDIR IRPAUSE;\n", {"END IR STATE = PAUSE-IR"}, {}},
        {"ENDDR RESET;\nENDIR IDLE;\n", {"END DR STATE = TLR", "END IR STATE = RTI"}, {}},
        // a refused state leaves the end state as it was, and the log says so
        {"ENDDR DRPAUSE;\nENDDR DRSHIFT;\n", {"END DR STATE = PAUSE-DR", "END DR STATE = PAUSE-DR"}, {must_specify}},
        {"ENDIR FOO;\n", {"END IR STATE = RTI"}, {must_specify}},
        {"ENDDR ;\n", {"END DR STATE = RTI"}, {must_specify}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        host.report.clear();
        write_program(c.program);
        syntax_pass();
        EXPECT_EQ(log_entries("END "), c.end_state_log);
        EXPECT_EQ(error_messages(host.report), c.errors);
    }
}

TEST_F(StateStatement, end_state_carries_to_the_end_of_the_pass_only) {
    write_program("ENDDR DRPAUSE;\nENDIR IRPAUSE;\n");
    syntax_pass();
    EXPECT_EQ(player->end_dr_state(), jtag::adapter_pause_dr);
    EXPECT_EQ(player->end_ir_state(), jtag::adapter_pause_ir);

    write_program("STATE IDLE;\n");
    syntax_pass();
    EXPECT_EQ(player->end_dr_state(), jtag::adapter_rti);
    EXPECT_EQ(player->end_ir_state(), jtag::adapter_rti);
}

TEST_F(StateStatement, keyword_on_the_last_line_reads_no_operand_of_an_earlier_statement) {
    for (const std::string program : {"ENDDR DRPAUSE;\nENDDR\n", "ENDDR DRPAUSE;\r\nENDDR\r\n"}) {
        SCOPED_TRACE(program);
        host.report.clear();
        write_program(program);
        syntax_pass();
        EXPECT_EQ(error_messages(host.report), Messages{must_specify});
        EXPECT_EQ(log_entries("END DR"), (Messages{"END DR STATE = PAUSE-DR", "END DR STATE = PAUSE-DR"}));
    }
}

using TrstStatement = PlayerFixture;

TEST_F(TrstStatement, reports_tristate_and_every_trst_after_absent) {
    struct Case {
        const char* program;
        Messages errors;
        long commands;
    };
    const Case cases[] = {
        {"TRST ON;\nTRST OFF;\n", {}, 2},
        {"TRST Z;\n", {"Tristate of TRST not supported"}, 1},
        {"TRST FOO;\n", {}, 1},
        // after ABSENT nothing is read: the command loop meets OFF as a command word
        {"TRST ABSENT;\nTRST OFF;\n", {"TRST previously defined as ABSENT", "UNKNOWN COMMAND or KEYWORD"}, 3},
        {"TRST ABSENT;\nTRST ABSENT;\n", {"TRST previously defined as ABSENT", "UNKNOWN COMMAND or KEYWORD"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        host.report.clear();
        write_program(c.program);
        syntax_pass();
        EXPECT_EQ(error_messages(host.report), c.errors);
        EXPECT_EQ(statistic(host.report, "Commands: "), c.commands);
    }
}

TEST_F(TrstStatement, absent_lasts_until_the_end_of_its_pass) {
    write_program("TRST ABSENT;\n");
    syntax_pass();
    write_program("TRST OFF;\n");
    host.report.clear();
    syntax_pass();
    EXPECT_EQ(error_messages(host.report), Messages{});
}

}  // namespace
}  // namespace tapsmith::testing
