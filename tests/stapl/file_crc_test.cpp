#include "stapl/file_crc.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "stapl_files.hpp"

namespace tapsmith::stapl {
namespace {

using tapsmith::testing::read_corpus_file;

std::string without_cr(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::string with_crlf(std::string_view text) {
    std::string out;
    for (char c : without_cr(text)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string hex4(std::uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// A file whose CRC statement is right: `body` then `CRC hhhh;`.
std::string signed_file(const std::string& body, const char* keyword = "CRC") {
    return body + keyword + " " + hex4(crc16_x25_without_cr(body)) + ";\n";
}

TEST(FileCrc, is_crc16_x25) {
    EXPECT_EQ(crc16_x25_without_cr("123456789"), 0x906E);  // the algorithm's check value
    EXPECT_EQ(crc16_x25_without_cr(""), 0x0000);
    EXPECT_EQ(crc16_x25_without_cr("1\r23\r\r456789\r"), 0x906E);
    EXPECT_NE(crc16_x25_without_cr("123456788"), 0x906E);
}

TEST(FileCrc, matches_every_corpus_file_that_has_one) {
    struct Case {
        const char* file;
        bool present;
        std::uint16_t expected;
        std::uint32_t line;
    };
    const Case cases[] = {
        {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", true, 0x00A5, 7652},
        {"softerhardware__Hermes-Lite2__hl2b5up_15cejic.jam", true, 0x9F2E, 15643},
        {"CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp", true, 0x5314, 13501},
        {"margro__jam-stapl__idcode.jam", true, 0xF760, 505},
        {"NVIDIA__jam-player__3256a.jam", true, 0x2299, 533},
        {"NVIDIA__jam-player__7128s.jam", true, 0xB71B, 1028},
        {"NVIDIA__jam-player__example1.jam", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = read_corpus_file(std::string("jam/") + c.file);
        ASSERT_FALSE(file.empty());
        const CrcCheck check = check_file_crc(file);
        EXPECT_EQ(check.present, c.present);
        if (!c.present) continue;
        EXPECT_EQ(check.expected, c.expected);
        EXPECT_EQ(check.computed, c.expected);
        EXPECT_EQ(check.line, c.line);
        EXPECT_TRUE(check.matches());

        // The other line ends give the same CRC.
        for (const std::string& copy : {without_cr(file), with_crlf(file)}) {
            const CrcCheck other = check_file_crc(copy);
            EXPECT_TRUE(other.matches());
            EXPECT_EQ(other.line, c.line);
        }
        // One byte changed anywhere before the statement, and it no longer matches.
        for (const std::size_t at : {std::size_t{0}, file.size() / 2, file.rfind("CRC") - 3}) {
            SCOPED_TRACE(at);
            // A letter changes case, a digit its value: the statements stay as they were.
            std::string changed = file;
            std::size_t i = at;
            auto alnum = [&](std::size_t k) { return std::isalnum(static_cast<unsigned char>(changed[k])) != 0; };
            while (i > 0 && !alnum(i)) --i;  // before the statement, never into its keyword
            while (!alnum(i)) ++i;
            char& ch = changed[i];
            ch = std::isdigit(static_cast<unsigned char>(ch)) ? (ch == '0' ? '1' : '0') : static_cast<char>(ch ^ 0x20);
            const CrcCheck bad = check_file_crc(changed);
            EXPECT_TRUE(bad.present);
            EXPECT_EQ(bad.expected, c.expected);
            EXPECT_NE(bad.computed, c.expected);
            EXPECT_FALSE(bad.matches());
        }
    }
}

TEST(FileCrc, finds_the_statement_not_the_letters) {
    const std::string body =
        "NOTE \"CRC\" \"CRC 1234;\";\nPRINT \"x; CRC 1234;\"; ' CRC 1234;\nXCRC = 1;\nCRC_A = 2;\n";
    struct Case {
        const char* what;
        std::string file;
        bool present;
        std::uint32_t line;
    };
    const Case cases[] = {
        {"after strings, comments and names", signed_file(body), true, 5},
        {"lower case", signed_file(body, "crc"), true, 5},
        {"mixed case", signed_file(body, "cRc"), true, 5},
        {"after a label", signed_file(body + "done:\n", ""), false, 0},
        {"only inside strings, comments and names", body, false, 0},
        {"three digits", body + "CRC 123;\n", false, 0},
        {"five digits", body + "CRC 12345;\n", false, 0},
        {"not hex", body + "CRC 12G4;\n", false, 0},
        {"a name after it", body + "CRC ABCD EF;\n", false, 0},
        {"no semicolon at the end of the file", body + "CRC " + hex4(crc16_x25_without_cr(body)), true, 5},
        {"CRC inside a statement", body + "A = CRC 1234;\n", false, 0},
        {"a string that holds an apostrophe", signed_file("PRINT \"it's\";\n"), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CrcCheck check = check_file_crc(c.file);
        EXPECT_EQ(check.present, c.present);
        if (!c.present) continue;
        EXPECT_TRUE(check.matches()) << std::hex << check.expected << " " << check.computed;
        EXPECT_EQ(check.line, c.line);
    }
}

TEST(FileCrc, takes_the_last_statement) {
    const std::string first = signed_file("A = 1;\n");
    const std::string file = signed_file(first + "B = 2;\n");
    const CrcCheck check = check_file_crc(file);
    EXPECT_TRUE(check.matches());
    EXPECT_EQ(check.line, 4u);
    // With a label in front the keyword still begins the statement.
    const std::string labelled = "A = 1;\nend: CRC " + hex4(crc16_x25_without_cr("A = 1;\nend: ")) + ";";
    EXPECT_TRUE(check_file_crc(labelled).matches());
}

TEST(FileDialect, follows_the_files) {
    struct Case {
        const char* what;
        std::string file;
        Dialect dialect;
    };
    const Case cases[] = {
        {"hl2b5up_15cesof", read_corpus_file("jam/softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam"), Dialect::Stapl},
        {"hl2b5up_15cejic", read_corpus_file("jam/softerhardware__Hermes-Lite2__hl2b5up_15cejic.jam"), Dialect::Stapl},
        {"SF2_MSS_sys", read_corpus_file("jam/CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp"),
         Dialect::Stapl},
        {"idcode", read_corpus_file("jam/margro__jam-stapl__idcode.jam"), Dialect::Stapl},
        {"3256a", read_corpus_file("jam/NVIDIA__jam-player__3256a.jam"), Dialect::Jam1},
        {"7128s", read_corpus_file("jam/NVIDIA__jam-player__7128s.jam"), Dialect::Jam1},
        {"example1", read_corpus_file("jam/NVIDIA__jam-player__example1.jam"), Dialect::Jam1},
        {"empty", "", Dialect::Jam1},
        {"an action", "ACTION PROGRAM = P;\nPROCEDURE P;\nENDPROC;\n", Dialect::Stapl},
        {"a procedure in lower case", "procedure p;\nendproc;\n", Dialect::Stapl},
        {"a data block", "DATA D;\nINTEGER X;\nENDDATA;\n", Dialect::Stapl},
        {"the version note alone", "NOTE \"STAPL_VERSION\" \"JESD71\";\nEXIT 0;\n", Dialect::Stapl},
        {"a Jam 2.0 note with actions", "NOTE \"JAM_VERSION\" \"2.0\";\nACTION A = P;\n", Dialect::Stapl},
        {"Jam 1.0 note wins over an action", "NOTE JAM_VERSION \"1.0\";\nACTION A = P;\n", Dialect::Jam1},
        {"Jam 1.0 note, quoted key", "NOTE \"JAM_VERSION\" \"1.0\";\nPROCEDURE P;\n", Dialect::Jam1},
        {"keywords in comments and strings", "' ACTION A = P;\nPRINT \"PROCEDURE P;\";\nNOTE X \"STAPL_VERSION\";\n",
         Dialect::Jam1},
        {"DATA as a variable", "LET DATA = 1;\nDATA = 2;\nDATA[0] = 1;\n", Dialect::Jam1},
        {"ACTION as part of a name", "ACTIONS = 1;\nPROCEDURES = 2;\n", Dialect::Jam1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dialect_of(c.file), c.dialect);
    }
}

TEST(FileCompiled, tells_byte_code_from_text) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
        bool compiled;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"text", "NOTE \"A\" \"B\";\r\n\tEXIT 0;\f\n", false},
        {"high bytes of a comment", "' caf\xC3\xA9\nEXIT 0;\n", false},
        {"NUL bytes", "JBC\0\0\0\x02"s, true},
        {"a control byte", "\x01\x02\x03\x04", true},
        {"binary after a text start", "NOTE\x1B\x7F", true},
        {"a DEL", "A\x7F", true},
        // Only the start is looked at: a text file is never binary there.
        {"NUL far into a text file", std::string(4096, ' ') + "\0"s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(looks_compiled(c.bytes), c.compiled);
    }
    for (const char* name : {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", "NVIDIA__jam-player__3256a.jam",
                             "CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(looks_compiled(read_corpus_file(std::string("jam/") + name)));
    }
}

}  // namespace
}  // namespace tapsmith::stapl
