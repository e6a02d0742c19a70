// Small programs of both dialects with the lines they print and export and how they end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stapl_fakes.hpp"

namespace tapsmith::stapl {
namespace {

using testing::joined;
using testing::play;
using testing::stapl_main;

struct Case {
    const char* name;
    std::string program;
    std::string expected;  // the host's lines and the ending, one a line
    RunOptions options = {};
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"arithmetic truncates towards zero",
         stapl_main("INTEGER a = 7; INTEGER b = -3;\nPRINT a + b * 2, \" \", a / b, \" \", a % b, \" \", -a / 2;"),
         "1 -2 1 -3\nexit 0\n"},
        {"32-bit wrap in both directions",
         stapl_main("INTEGER m = 2147483647;\nPRINT m + 1; PRINT m * 2; PRINT 1 << 31; PRINT (1 << 31) >> 31;\n"
                    "PRINT -2147483647 - 1 - 1; PRINT 3 << 31, \" \", 1 << 32;"),
         "-2147483648\n-2\n-2147483648\n-1\n2147483647\n-2147483648 0\nexit 0\n"},
        {"the smallest integer divided by -1 wraps",
         stapl_main("INTEGER m = -2147483647 - 1; PRINT m / -1, \" \", m % -1;"), "-2147483648 0\nexit 0\n"},
        {"C precedence",
         stapl_main("PRINT 1 + 2 * 3, \",\", (1 + 2) * 3, \",\", 1 | 2 & 3 == 3, \",\", !0 && 5 > 3 || 0, \",\", ~0, "
                    "\",\", 10 - 4 - 3, \",\", 6 ^ 3, \",\", 2 + 3 << 1;"),
         "7,9,1,1,-1,3,5,10\nexit 0\n"},
        {"functions",
         stapl_main(
             "PRINT ABS(-5), \" \", LOG2(8), \" \", LOG2(9), \" \", SQRT(17), \" \", INT(#101), \" \", BOOL(7);"),
         "5 3 4 4 5 1\nexit 0\n"},
        // The rightmost hex digit holds elements 0 to 3, its low bit the lower element.
        {"hex literal order",
         stapl_main("BOOLEAN a[12] = $A5F;\nPRINT INT(a[3..0]), \" \", INT(a[11..8]), \" \", a[0], a[4], a[5];"),
         "15 10 110\nexit 0\n"},
        {"binary literal order", stapl_main("BOOLEAN b[4] = #0011; PRINT b[0], b[1], b[2], b[3];"), "1100\nexit 0\n"},
        {"STAPL integer lists run from the highest index",
         stapl_main("INTEGER A61[2] = 34545885, 1; PRINT A61[0], \" \", A61[1];"), "1 34545885\nexit 0\n"},
        {"HEX is a name in STAPL", stapl_main("INTEGER HEX[2] = 1, 2; HEX[1] = HEX[1] + 5; PRINT HEX[0], HEX[1];"),
         "26\nexit 0\n"},
        {"Jam 1.0 integer lists run from 0", "INTEGER A[3] = 10, 20, 30;\nPRINT A[0], \" \", A[2];\nEXIT 0;\n",
         "10 30\nexit 0\n"},
        // BIN writes element 0 first: the IDCODE instruction 0x059.
        {"Jam 1.x BIN order", "BOOLEAN I[10] = BIN 1001101000;\nPRINT INT(I[0..9]);\n", "89\nexit 0\n"},
        {"Jam 1.x HEX and bare hex",
         "BOOLEAN A[10];\nLET A[0..9] = 071;\nPRINT INT(A[0..9]);\nBOOLEAN H[8] = HEX A5;\nPRINT INT(H[7..0]);\n",
         "113\n165\nexit 0\n"},
        {"slices either way round",
         stapl_main("BOOLEAN a[8] = $C3; BOOLEAN b[8];\nb[7..4] = a[3..0]; b[3..0] = a[7..4];\n"
                    "PRINT INT(b[7..0]), \" \", INT(b[0..7]);"),
         "60 60\nexit 0\n"},
        {"a slice copied onto itself", stapl_main("BOOLEAN a[16] = $00FF; a[11..4] = a[7..0]; PRINT INT(a[15..0]);"),
         "4095\nexit 0\n"},
        {"BOOL of an integer fills an array",
         stapl_main("BOOLEAN a[16]; INTEGER x = 4660; a[] = BOOL(x); PRINT INT(a[15..0]), \" \", a[2];"),
         "4660 1\nexit 0\n"},
        {"FOR with a negative STEP",
         stapl_main("INTEGER i;\nFOR i = 10 TO 1 STEP -3;\nPRINT i;\nNEXT i;\nPRINT \"after \", i;"),
         "10\n7\n4\n1\nafter -2\nexit 0\n"},
        // NEXT adds the step before comparing: the assignment leaves the loop.
        {"a loop left by assigning its variable",
         stapl_main("INTEGER i; INTEGER n = 0;\nFOR i = 0 TO 100;\nn = n + 1;\nIF i == 3 THEN i = 1000;\nNEXT i;\n"
                    "PRINT n, \" \", i;"),
         "4 1001\nexit 0\n"},
        {"a FOR whose start is past its end",
         stapl_main("INTEGER i;\nFOR i = 5 TO 1;\nPRINT \"body\";\nNEXT i;\nPRINT \"done \", i;"), "done 5\nexit 0\n"},
        {"nested loops",
         stapl_main("INTEGER i; INTEGER j;\nFOR i = 1 TO 2;\nFOR j = 1 TO 2;\nPRINT i, j;\nNEXT j;\nNEXT i;"),
         "11\n12\n21\n22\nexit 0\n"},
        // The inner loop of the same variable ends; the outer one goes on with the value POP
        // gives back.
        {"nested loops of one variable",
         stapl_main("INTEGER i;\nFOR i = 1 TO 2;\nPUSH i;\nFOR i = 7 TO 8;\nPRINT \"in \", i;\nNEXT i;\nPOP i;\n"
                    "PRINT \"out \", i;\nNEXT i;"),
         "in 7\nin 8\nout 1\nin 7\nin 8\nout 2\nexit 0\n"},
        {"a loop entered again by a jump back starts afresh",
         stapl_main("INTEGER i; INTEGER n = 0;\nAGAIN: FOR i = 1 TO 3;\nn = n + 1;\nIF n == 2 THEN GOTO AGAIN;\n"
                    "NEXT i;\nPRINT n;"),
         "5\nexit 0\n"},
        {"declarations in a loop run again",
         stapl_main("INTEGER i;\nFOR i = 1 TO 2;\nINTEGER k = 10;\nk = k + i;\nPRINT k;\nNEXT i;"), "11\n12\nexit 0\n"},
        {"PUSH and POP",
         stapl_main("INTEGER a; INTEGER b; INTEGER c;\nPUSH 1; PUSH 2; PUSH 3;\nPOP a; POP b; POP c;\nPRINT a, b, c;"),
         "321\nexit 0\n"},
        {"nested IF",
         stapl_main(
             "INTEGER x = 3;\nIF x > 2 THEN IF x < 5 THEN PRINT \"mid\";\nIF x > 5 THEN IF x < 9 THEN PRINT \"no\";\n"
             "IF (x == 3) THEN PRINT \"three\";\nPRINT \"end\";"),
         "mid\nthree\nend\nexit 0\n"},
        {"PRINT joins its items", stapl_main("BOOLEAN t = 1; PRINT \"A\", CHR$(66), 7, t, -1;"), "AB71-1\nexit 0\n"},
        {"EXPORT of arrays, slices and integers",
         stapl_main("BOOLEAN id[32] = $020F20DD;\nEXPORT \"IDCODE\", id[];\nEXPORT \"PERCENT_DONE\", 50;\nEXPORT "
                    "\"LOW\", id[7..0];\n"
                    "EXPORT \"BIT\", id[0..0];"),
         "IDCODE = 020F20DD\nPERCENT_DONE = 50\nLOW = DD\nBIT = 1\nexit 0\n"},
        {"case, comments and statements across lines",
         "note \"STAPL_VERSION\" \"1\";\naction run = main;\nprocedure main;\n"
         "integer x = 1 ' a comment; with a semicolon\r\n  + 2;\r\n\tprint \"it's; fine \", x;   ' "
         "trailing\nendproc;\n",
         "it's; fine 3\nexit 0\n"},
        {"GOTO backwards", stapl_main("INTEGER n = 0;\nAGAIN: n = n + 1;\nIF n < 5 THEN GOTO AGAIN;\nPRINT n;"),
         "5\nexit 0\n"},
        {"EXIT with a negative code", stapl_main("PRINT \"before\";\nEXIT -5;\nPRINT \"after\";"), "before\nexit -5\n"},
        {"procedures, DATA and USES in action order",
         "ACTION RUN = P1, P2 RECOMMENDED, P3 OPTIONAL;\nDATA D;\nINTEGER counter = 5;\nENDDATA;\n"
         "PROCEDURE P1 USES D;\nPRINT \"P1 \", counter;\ncounter = counter + 1;\nENDPROC;\n"
         "PROCEDURE P2 USES D;\nPRINT \"P2 \", counter;\nENDPROC;\nPROCEDURE P3;\nPRINT \"P3\";\nENDPROC;\n",
         "P1 5\nP2 6\nexit 0\n"},
        {"a RECOMMENDED procedure switched off, an OPTIONAL one on",
         "ACTION RUN = P1, P2 RECOMMENDED, P3 OPTIONAL;\nPROCEDURE P1;\nPRINT \"P1\";\nENDPROC;\n"
         "PROCEDURE P2;\nPRINT \"P2\";\nENDPROC;\nPROCEDURE P3;\nPRINT \"P3\";\nENDPROC;\n",
         "P1\nP3\nexit 0\n", RunOptions{"run", {"p3"}, {"P2"}, {}}},
        {"the action chosen by name",
         "ACTION A = PA;\nACTION B \"the second\" = PB;\nPROCEDURE PA;\nPRINT \"A\";\nENDPROC;\nPROCEDURE PB;\nPRINT "
         "\"B\";\nENDPROC;\n",
         "B\nexit 0\n", RunOptions{"b", {}, {}, {}}},
        {"CALL and RETURN",
         "ACTION RUN = MAIN;\nPROCEDURE MAIN USES SUB;\nPRINT \"a\";\nCALL SUB;\nPRINT \"c\";\nENDPROC;\n"
         "PROCEDURE SUB;\nPRINT \"b\";\nRETURN;\nPRINT \"never\";\nENDPROC;\n",
         "a\nb\nc\nexit 0\n"},
        {"Jam 1.x CALL of a label, RETURN and GOTO",
         "INTEGER n = 0;\nCALL ADD;\nCALL ADD;\nGOTO SKIP;\nPRINT \"skipped\";\nSKIP: PRINT n;\nEXIT 3;\nADD: n = n + "
         "2;\nRETURN;\n",
         "4\nexit 3\n"},
        {"Jam 1.x ends at its last statement with code 0", "INTEGER n = 1;\nLET n = n + 1;\nPRINT n;\n", "2\nexit 0\n"},
        {"the initialisation list replaces declared values",
         stapl_main("INTEGER DO_IT = 0; BOOLEAN FLAG = 0; PRINT DO_IT, FLAG;"), "421\nexit 0\n",
         RunOptions{"", {}, {}, {{"do_it", 42}, {"FLAG", 1}}}},
        {"Jam 1.x options from the initialisation list",
         "BOOLEAN DO_ERASE = 0;\nIF DO_ERASE THEN PRINT \"erasing\";\nEXIT 0;\n", "erasing\nexit 0\n",
         RunOptions{"", {}, {}, {{"DO_ERASE", 1}}}},
    };
    return table;
}

TEST(StaplLanguage, small_programs_print_export_and_exit_as_expected) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const testing::Played p = play(c.program, c.options);
        ASSERT_EQ(p.load_error, "");
        EXPECT_EQ(joined(p.out), c.expected);
    }
}

TEST(StaplLanguage, dialect_is_told_apart) {
    struct DialectCase {
        const char* program;
        Dialect dialect;
    };
    const DialectCase table[] = {
        {"ACTION A = P;\nPROCEDURE P;\nENDPROC;\n", Dialect::Stapl},
        {"NOTE \"STAPL_VERSION\" \"1\";\nINTEGER x;\n", Dialect::Stapl},
        {"INTEGER x;\nEXIT 0;\n", Dialect::Jam1},
        {"NOTE JAM_VERSION \"1.0\";\nINTEGER x;\n", Dialect::Jam1},
    };
    for (const DialectCase& c : table) {
        SCOPED_TRACE(c.program);
        Player player;
        Diagnostic error;
        ASSERT_TRUE(player.load(c.program, error)) << error.text;
        EXPECT_EQ(player.dialect(), c.dialect);
    }
}

TEST(StaplLanguage, actions_and_notes_are_listed) {
    Player player;
    Diagnostic error;
    const std::string program =
        "NOTE \"MAX_FREQ\" \"10000000\";\r\nACTION PROGRAM \"Program\" = ERASE OPTIONAL, WRITE, "
        "VERIFY RECOMMENDED;\r\nPROCEDURE ERASE;\nENDPROC;\nPROCEDURE WRITE;\nENDPROC;\n"
        "PROCEDURE VERIFY;\nENDPROC;\n' a comment\n  CRC 1234;\n";
    ASSERT_TRUE(player.load(program, error)) << error.text;
    ASSERT_EQ(player.actions().size(), 1u);
    const ActionInfo& a = player.actions()[0];
    EXPECT_EQ(a.name, "PROGRAM");
    EXPECT_EQ(a.description, "Program");
    ASSERT_EQ(a.procedures.size(), 3u);
    EXPECT_EQ(a.procedures[0].kind, ActionProcedure::Kind::Optional);
    EXPECT_EQ(a.procedures[1].kind, ActionProcedure::Kind::Plain);
    EXPECT_EQ(a.procedures[2].kind, ActionProcedure::Kind::Recommended);
    ASSERT_EQ(player.notes().size(), 1u);
    EXPECT_EQ(player.notes()[0].key, "MAX_FREQ");
    EXPECT_EQ(player.notes()[0].text, "10000000");
}

TEST(StaplLanguage, defines_are_read) {
    struct DefineCase {
        const char* text;
        bool valid;
        std::int32_t value;
    };
    const DefineCase table[] = {
        {"DO_ERASE=1", true, 1}, {"x=-5", true, -5}, {"x=$FF", true, 255}, {"x=4294967295", true, -1},
        {"x=", false, 0},        {"=3", false, 0},   {"x=1a", false, 0},   {"x", false, 0},
    };
    for (const DefineCase& c : table) {
        SCOPED_TRACE(c.text);
        const auto d = parse_define(c.text);
        ASSERT_EQ(d.has_value(), c.valid);
        if (d) {
            EXPECT_EQ(d->value, c.value);
        }
    }
}

TEST(StaplLanguage, exit_codes_have_their_labels) {
    EXPECT_EQ(exit_code_label(0), "Success");
    EXPECT_EQ(exit_code_label(6), "Unrecognized device ID");
    EXPECT_EQ(exit_code_label(17), "Performing system test failure");
    EXPECT_EQ(exit_code_label(18), "");
    EXPECT_EQ(exit_code_label(-1), "");
}

}  // namespace
}  // namespace tapsmith::stapl
