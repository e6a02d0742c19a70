// Reader: the SVF program file as tokens, numbers, hex values and the rest of a line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "jtag/scan_record.hpp"
#include "jtag/zeroed_bytes.hpp"
#include "svf_player/source_file.hpp"

namespace tapsmith::run {
class LogFile;
}

namespace tapsmith::svf {

// Longest token kept; further characters of a longer token are read and dropped, so that a
// file of one endless word costs no memory. No SVF keyword or number comes near it.
inline constexpr std::size_t max_token_length = 4096;
// The longest prompt or query text kept; characters beyond it are read and dropped.
inline constexpr std::size_t max_prompt_text = 4096;

// Upper-casing changes only the 26 letters "a" to "z".
constexpr std::uint8_t to_upper(std::uint8_t ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - ('a' - 'A')) : ch;
}

// The integer form of a number token: optional sign, then decimal digits in the signed
// 32-bit range or hex digits after "$", "X" or "0X" fitting 32 bits; the 32-bit pattern.
std::optional<std::uint32_t> convert_integer_token(std::string_view token);

// True for the statement keywords that are also read from behind a "!" (LOOP, END_LOOP,
// USER_PROMPT, USER_QUERY, END); the statement table answers it.
bool is_extension_keyword(std::string_view word);

// How a parenthesised hex value ended.
enum class HexValue {
    Read,      // the digits are in digits()
    Invalid,   // a byte that is no digit, blank or line feed
    Unclosed,  // the file ended before its ")"
    TooLong,   // more digits than the digit buffer holds (read on to the ")")
};

// Owns the source file and the reading position: the line number, the end-of-statement and
// end-of-source flags. One reader per player; open() starts a pass, close() ends it.
class Reader {
public:
    Reader() : hex_digits_(jtag::hex_digit_capacity) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the program file at its first line. Throws tapsmith::IoError.
    void open(const std::string& path);
    void close() { source_.close(); }
    bool is_open() const { return source_.is_open(); }
    int descriptor() const { return source_.descriptor(); }
    // Tokens are echoed to `log` while it is set (intensive logging); null stops it.
    void set_log(run::LogFile* log) { log_ = log; }

    // Reads one token into `token`, upper-cased, skipping blanks, line ends and comments; the
    // terminator is consumed. True when a token (possibly empty) was read. At the end of the
    // source it returns false, leaves `token` as it was and sets statement_ended().
    bool read_token(std::string& token);
    // A token in the integer form; false (and `value` untouched) otherwise.
    bool read_number(std::uint32_t& value);
    // Discards the rest of the current line (nothing when a line feed ended the last token).
    void skip_to_line_end();
    // The text between the first pair of double quotes on the rest of the line, then skips to
    // the line's end; at most max_prompt_text characters are kept.
    std::string read_quoted_text();
    // Reads a parenthesised hex value's digits (the "(" is already gone); the value may span
    // lines and does not stop at ";".
    HexValue read_hex_digits();
    // The digit values of the last value read, leftmost first.
    std::span<const std::uint8_t> digits() const { return {hex_digits_.data(), hex_digit_count_}; }
    // Grows the digit buffer to hold `digits` digits; throws std::bad_alloc.
    void reserve_digits(std::size_t digits) { hex_digits_.grow(digits, 0); }
    std::size_t digit_capacity() const { return hex_digits_.size(); }
    // A length: a token in the integer form that is not negative, or, with `any_length`, an
    // unsigned decimal up to 4294967295. False (and `value` untouched) otherwise.
    bool read_length(std::uint32_t& value, bool any_length);
    // Reads the rest of the current statement, up to and including its ";".
    void skip_statement();

    std::uint32_t line_number() const { return line_number_; }
    bool at_end() const { return source_eof_; }
    // A token held a byte that no SVF text holds (NUL, most control bytes): the file is
    // binary. The source counts as ended there, the token is dropped and the statement is
    // over. Cleared by open().
    bool met_binary() const { return met_binary_; }
    // The last token was ended by ";" (or the source ended).
    bool statement_ended() const { return statement_ended_; }
    void begin_statement() { statement_ended_ = false; }
    // The last token was ended by a line feed (consumed as its terminator): the line it stood
    // on is already over for the readers of a line's rest.
    bool token_ended_by_line_feed() const { return token_ended_by_line_feed_; }

    // The offset of the next byte, and a return to an offset taken earlier (LOOP).
    std::int64_t position() const { return source_.position(); }
    void seek(std::int64_t position) { source_.seek(position, source_eof_); }

private:
    void read_char(std::uint8_t& ch) { ch = source_.next(source_eof_); }
    void read_char_upper(std::uint8_t& ch) {
        read_char(ch);
        ch = to_upper(ch);
    }
    // As `while (!end && !is_separator(ch)) { keep ch; ch = read_char_upper(); }`, with the
    // bytes that cannot be the file's last taken straight from the read buffer; a binary byte
    // ends the source unless `comment_word` (the word after a "!").
    void collect_token(std::string& token, std::uint8_t& ch, bool comment_word);
    // Reads and discards the rest of the line from `ch` on: while the source is not exhausted
    // and `ch` is no line feed, `ch` takes the next byte (no upper-casing, no line counting).
    void skip_rest_of_line(std::uint8_t& ch);
    // The end of the source at a binary byte in `token`, which is cleared.
    void stop_at_binary(std::string& token);
    void log_token(bool first_of_statement, const std::string& token);

    SourceFile source_;
    bool source_eof_ = false;
    bool statement_ended_ = true;
    bool token_ended_by_line_feed_ = false;
    bool met_binary_ = false;
    std::uint32_t line_number_ = 0;
    run::LogFile* log_ = nullptr;
    jtag::ZeroedBytes hex_digits_;  // allocated once
    std::uint32_t hex_digit_count_ = 0;
    std::string number_token_;   // the token read_number converts
    std::string scratch_token_;  // the tokens skip_statement passes over
};

}  // namespace tapsmith::svf
