// Reading a program's text: where statements end around strings, comments and line ends, the
// line an error is told on, literals spread over blanks and lines, and keywords in any case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stapl/file_crc.hpp"
#include "stapl_fakes.hpp"

namespace tapsmith::stapl {
namespace {

using testing::joined;
using testing::play;
using testing::stapl_main;

struct ReadCase {
    const char* name;
    std::string program;
    std::string expected;  // the host's lines and the ending, one a line; or "load N: text"
};

TEST(StaplReading, statements_end_where_the_text_says) {
    const std::vector<ReadCase> table = {
        {"a comment holds a quote, a semicolon and an apostrophe",
         stapl_main("INTEGER x = 1 ' it's \"; not the end\n + 2;\nPRINT x;"), "3\nexit 0\n"},
        {"a string holds an apostrophe, then a semicolon",
         stapl_main("PRINT \"it's\", \"; a\";   ' and a comment after it\nPRINT 'x\n\"y\";"), "it's; a\ny\nexit 0\n"},
        {"carriage returns inside and outside strings",
         "NOTE \"STAPL_VERSION\" \"1\";\r\nACTION RUN = MAIN;\r\nPROCEDURE MAIN;\r\nPRINT \"a\r\nb\";\r\nENDPROC;\r\n",
         "a \nb\nexit 0\n"},
        {"a comment on the last line without its line end", stapl_main("PRINT 7;") + "' the end", "7\nexit 0\n"},
        {"statements side by side and empty ones", stapl_main("PRINT 1;;PRINT 2; ;"), "1\n2\nexit 0\n"},
    };
    for (const ReadCase& c : table) {
        SCOPED_TRACE(c.name);
        const testing::Played p = play(c.program);
        EXPECT_EQ(p.load_error.empty() ? joined(p.out) : "load " + p.load_error, c.expected);
    }
}

TEST(StaplReading, errors_are_told_on_their_statement_s_first_line) {
    const std::vector<ReadCase> table = {
        {"after comments and CR LF line ends",
         "' one\r\n' two; \"\r\nNOTE \"STAPL_VERSION\" \"1\";\r\nACTION RUN = MAIN;\r\n\r\nPROCEDURE MAIN;\r\n"
         "  ' a comment first\r\n  FROB\r\n 3;\r\nENDPROC;\r\n",
         "load 8: unknown statement 'FROB'"},
        {"a string left open after a comment with a quote", stapl_main("' \"\nPRINT 1;\n PRINT \"open;"),
         "load 6: a string without its closing quote"},
        {"the last statement without its semicolon, after a blank line", stapl_main("PRINT 1;") + "\n\n  PRINT 2",
         "load 8: a statement without its ';' at the end of the file"},
    };
    for (const ReadCase& c : table) {
        SCOPED_TRACE(c.name);
        const testing::Played p = play(c.program);
        EXPECT_EQ(p.load_error.empty() ? joined(p.out) : "load " + p.load_error, c.expected);
    }
}

TEST(StaplReading, literals_and_keywords) {
    const std::vector<ReadCase> table = {
        {"a hex literal over blanks and lines", stapl_main("BOOLEAN a[24] = $0F 2\n\t0DD;\nPRINT INT(a[23..0]);"),
         "991453\nexit 0\n"},
        {"a binary literal, then a blank before its comma",
         stapl_main("BOOLEAN a[4];\na[3..0] = #10 01 ;\nPRINT INT(a[3..0]);"), "9\nexit 0\n"},
        {"a compressed literal over lines, a blank before its end",
         // 3 bytes (length 3), one literal triple: 0x41 0x42 0x43
         stapl_main("BOOLEAN a[24] = @30000\n  88\r\n  X62 ;\nPRINT INT(a[7..0]), \" \", INT(a[23..16]);"),
         "65 67\nexit 0\n"},
        {"keywords of a scan in lower case",
         stapl_main("boolean id[32];\nirscan 10, $001;\ndrscan 32, $FFFFFFFF, capture id[];\nexport \"IDCODE\", "
                    "id[];"),
         "IDCODE = FFFFFFFF\nexit 0\n"},
    };
    for (const ReadCase& c : table) {
        SCOPED_TRACE(c.name);
        const testing::Played p = play(c.program);
        EXPECT_EQ(p.load_error.empty() ? joined(p.out) : "load " + p.load_error, c.expected);
    }
}

// The dialect's pass steps from statement to statement over strings and comments that hold the
// marks of another.
TEST(StaplReading, the_dialect_pass_finds_each_statement_s_first_word) {
    struct DialectCase {
        const char* name;
        std::string file;
        Dialect dialect;
    };
    const std::string long_text(100000, 'A');
    const std::vector<DialectCase> table = {
        {"after a statement whose comment holds a semicolon and a quote",
         "X = 1 ' not the end; \" nor a string\n + 2;\nPROCEDURE P;\nENDPROC;\n", Dialect::Stapl},
        {"after strings that hold semicolons and apostrophes", "PRINT \"a;b\", \"it's\";\nPRINT \"c\";ACTION A = P;\n",
         Dialect::Stapl},
        {"after a long statement with strings and comments in it",
         "X = " + long_text + " ' ;\n\"" + long_text + ";'\" " + long_text + ";\nDATA D;\nENDDATA;\n", Dialect::Stapl},
        {"a last statement without its semicolon", "X = 1;\nY = \"PROCEDURE P", Dialect::Jam1},
        {"a string left open", "PRINT \";\nPROCEDURE P;\n", Dialect::Jam1},
    };
    for (const DialectCase& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialect_of(c.file), c.dialect);
    }
}

}  // namespace
}  // namespace tapsmith::stapl
