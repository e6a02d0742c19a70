// What the runner checks before it plays a JAM/STAPL file: the file's own CRC statement, which
// dialect the file is written in, and whether it is the compiled byte code instead of text.
#pragma once

#include <cstdint>
#include <string_view>

namespace tapsmith::stapl {

// The check of a file's `CRC hhhh;` statement. The CRC is CRC-16/X-25 (0x1021 reflected,
// initial 0xFFFF, final XOR 0xFFFF) over every byte from the start of the file up to the `C` of
// the statement, carriage returns left out, so CR LF and LF copies of a file agree.
struct CrcCheck {
    bool present = false;        // the file has a CRC statement with four hex digits
    std::uint16_t expected = 0;  // the statement's value
    std::uint16_t computed = 0;  // the CRC of the text before it
    std::uint32_t line = 0;      // the statement's line, from 1
    bool matches() const { return present && expected == computed; }
};

// Finds the last CRC statement (the keyword as the first word of a statement, in any case, not in
// a string or a comment nor part of a longer name) and checks it. A file without one, or whose
// statement holds anything but four hex digits, gives `present` false.
CrcCheck check_file_crc(std::string_view file);

// CRC-16/X-25 of `bytes`, carriage returns left out.
std::uint16_t crc16_x25_without_cr(std::string_view bytes);

enum class Dialect { Stapl, Jam1 };

// A file with `NOTE JAM_VERSION "1.0"` (the key bare or quoted) is Jam 1.x; otherwise one with an
// ACTION, PROCEDURE or DATA statement or a `NOTE "STAPL_VERSION"` is STAPL, and any other is
// Jam 1.x.
Dialect dialect_of(std::string_view file);

// True for the compiled byte code (`.jbc`): binary bytes (NUL, or controls other than tab, line
// ends and form feed) among the first bytes of the file. A text file never has them.
bool looks_compiled(std::string_view file);

}  // namespace tapsmith::stapl
