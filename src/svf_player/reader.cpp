// The SVF source reader and tokenizer: tokens, comments, "!" extension keywords, line
// counting, number tokens, hex values and the readers of a line's rest.
#include "svf_player/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "run/log_file.hpp"

namespace tapsmith::svf {

namespace {

// What a byte is to the token reader; the kinds are bits, so that a reader can stop at some.
enum ByteKind : std::uint8_t {
    token_byte = 0,   // part of a token
    separator = 1,    // TAB, LF, CR, blank, "!", "(", "/" and ";" end a token
    binary_byte = 2,  // no SVF text holds it in a token: the file is not SVF text
};

// NUL and the control bytes are binary, but for TAB, LF and CR (separators), VT and FF (page
// breaks of text files) and SUB (the end-of-file mark of old DOS editors); so is DEL. Bytes from
// 128 on stay token bytes: text files carry them, in Latin-1 or UTF-8.
constexpr std::array<ByteKind, 256> make_byte_kinds() {
    std::array<ByteKind, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = binary_byte;
    table[0x7F] = binary_byte;
    for (unsigned char c : {'\v', '\f', '\x1A'}) table[c] = token_byte;
    for (unsigned char c : {'\t', '\n', '\r', ' ', '!', '(', '/', ';'}) table[c] = separator;
    return table;
}
constexpr std::array<ByteKind, 256> byte_kinds = make_byte_kinds();

constexpr bool is_separator(std::uint8_t ch) { return byte_kinds[ch] == separator; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// What a character means inside a parenthesised hex value: 0 to 15 is a digit's value.
enum HexCharKind : std::uint8_t {
    hex_blank = 16,      // blank, tab, CR and "(": skipped
    hex_line_feed = 17,  // skipped and counted
    hex_close = 18,      // ")": the value ends
    hex_invalid = 19,
};

constexpr std::array<std::uint8_t, 256> make_hex_char_kinds() {
    std::array<std::uint8_t, 256> table{};
    table.fill(hex_invalid);
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    // the reader upper-cases the value: no other lower-case letter becomes a digit
    for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (unsigned char c : {' ', '\t', '\r', '('}) table[c] = hex_blank;
    table['\n'] = hex_line_feed;
    table[')'] = hex_close;
    return table;
}
constexpr std::array<std::uint8_t, 256> hex_char_kinds = make_hex_char_kinds();

// Long values are unbroken runs of digits: most of a value is read sixteen bytes at a time
// and packed eight digits at a time, in a 64-bit word loaded little-endian (the first byte
// lowest).
constexpr bool word_at_a_time = std::endian::native == std::endian::little;
using Lanes = std::uint8_t __attribute__((vector_size(16)));

// Writes the values of the sixteen bytes at `text` to `values` when each of them is a hex
// digit of either case; false (and `values` untouched) otherwise.
bool sixteen_digit_values(const std::uint8_t* text, std::uint8_t* values) {
    Lanes bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    const Lanes decimal = bytes - '0';
    const Lanes letter = (bytes | 0x20) - 'a';
    const auto is_decimal = std::bit_cast<Lanes>(decimal < 10);
    const auto is_letter = std::bit_cast<Lanes>(letter < 6);
    const auto valid = std::bit_cast<std::array<std::uint64_t, 2>>(is_decimal | is_letter);
    if ((valid[0] & valid[1]) != ~std::uint64_t{0}) return false;
    const Lanes digits = (decimal & is_decimal) | ((letter + 10) & is_letter);
    std::memcpy(values, &digits, sizeof digits);
    return true;
}

}  // namespace

std::optional<std::uint32_t> convert_integer_token(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    if (token.empty()) return std::nullopt;

    std::uint64_t value = 0;
    bool hex = false;
    if (token.front() == '$' || token.front() == 'X' || token.front() == 'x') {
        hex = true;
        token.remove_prefix(1);
    } else if (token.size() >= 2 && token[0] == '0' && (token[1] == 'X' || token[1] == 'x')) {
        hex = true;
        token.remove_prefix(2);
    }
    if (token.empty()) return std::nullopt;

    if (hex) {
        for (char c : token) {
            const int digit = hex_value(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFF'FFFFull) return std::nullopt;
        }
    } else {
        for (char c : token) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > 0x8000'0000ull) return std::nullopt;
        }
        if (value == 0x8000'0000ull && !negative) return std::nullopt;
    }
    auto pattern = static_cast<std::uint32_t>(value);
    if (negative) pattern = 0u - pattern;
    return pattern;
}

void Reader::open(const std::string& path) {
    source_.open(path, source_eof_);
    line_number_ = 1;
    statement_ended_ = true;
    token_ended_by_line_feed_ = false;
    met_binary_ = false;
}

void Reader::stop_at_binary(std::string& token) {
    met_binary_ = true;
    source_eof_ = true;
    token.clear();  // never shown, logged or looked up
}

// As `while (!end && !is_separator(ch)) { keep ch; ch = read_char_upper(); }`, with the bytes
// that cannot be the file's last taken straight from the read buffer. A token longer than
// max_token_length keeps its beginning. In a token a binary byte ends the source
// (stop_at_binary); the word after a "!" may be a comment's, and takes it as any other byte.
void Reader::collect_token(std::string& token, std::uint8_t& ch, bool comment_word) {
    const std::uint8_t stops = comment_word ? separator : separator | binary_byte;
    while (!source_eof_ && !is_separator(ch)) {
        if ((byte_kinds[ch] & stops) != 0) {
            stop_at_binary(token);
            return;
        }
        if (token.size() < max_token_length) token.push_back(static_cast<char>(ch));
        const std::uint8_t* const first = source_.cursor();
        const std::uint8_t* const end = source_.run_end();
        const std::uint8_t* q = first;
        // upper-casing changes no separator and no binary byte
        while (q < end && (byte_kinds[*q] & stops) == 0) ++q;
        const std::size_t kept =
            std::min<std::size_t>(static_cast<std::size_t>(q - first), max_token_length - token.size());
        for (std::size_t i = 0; i < kept; ++i) token.push_back(static_cast<char>(to_upper(first[i])));
        if (q < end) {
            source_.advance_to(q + 1);
            if (byte_kinds[*q] == binary_byte) {
                stop_at_binary(token);
                return;
            }
            ch = *q;  // the terminator, consumed
            return;
        }
        source_.advance_to(q);
        ch = to_upper(source_.next(source_eof_));
    }
}

// As `while (ch != '\n' && !end) ch = read_char();`, looking for the line feed in the buffer.
void Reader::skip_rest_of_line(std::uint8_t& ch) {
    while (ch != '\n' && !source_eof_) {
        const std::uint8_t* const first = source_.cursor();
        const std::uint8_t* const end = source_.run_end();
        if (const void* lf = std::memchr(first, '\n', static_cast<std::size_t>(end - first))) {
            ch = '\n';
            source_.advance_to(static_cast<const std::uint8_t*>(lf) + 1);
            return;
        }
        source_.advance_to(end);
        ch = source_.next(source_eof_);
    }
}

bool Reader::read_token(std::string& token) {
    if (source_eof_) {
        statement_ended_ = true;
        return false;
    }
    const bool first_of_statement = statement_ended_;
    statement_ended_ = false;
    token.clear();
    std::uint8_t ch = ' ';
    bool found = false;  // a token (or an extension keyword) was collected

    while (!source_eof_ && !found) {
        read_char_upper(ch);
        switch (ch) {
        case ' ':
        case '\t':
        case '\r': break;
        case '\n': ++line_number_; break;
        case '!':
            if (source_eof_) {  // a "!" as the last byte: an empty comment
                ++line_number_;
                break;
            }
            read_char_upper(ch);
            if ((ch >= 'A' && ch <= 'Z') || ch == '_') {
                collect_token(token, ch, true);
                if (is_extension_keyword(token)) {
                    found = true;
                    break;
                }
            }
            // the rest of the line is a comment
            skip_rest_of_line(ch);
            token.clear();
            ++line_number_;
            break;
        case '/':
            // one "/" is enough to start a comment; "//" behaves the same
            skip_rest_of_line(ch);
            ++line_number_;
            break;
        default:
            found = true;
            // the first character goes through the same test, so ";" or "(" here gives an
            // empty token; the end-of-source test comes first, so the last byte of the file
            // never becomes part of a token
            collect_token(token, ch, false);
            break;
        }
    }

    // A binary byte ended the source in the middle of a token: the statement is over too.
    statement_ended_ = ch == ';' || met_binary_;
    // The terminator is consumed. A line feed that ends a token is not counted, but the line
    // is over: readers of "the rest of the line" must not discard the next one, and a token
    // whose line feed is the file's last byte is complete.
    token_ended_by_line_feed_ = found && ch == '\n';
    const bool result = !source_eof_ || token_ended_by_line_feed_;
    if (log_ != nullptr) log_token(first_of_statement, token);
    return result;
}

void Reader::log_token(bool first_of_statement, const std::string& token) {
    run::LogFile& log = *log_;
    if (first_of_statement) {
        log.write_number(line_number_);
        log.write(": ");
    }
    if (!token.empty()) {
        log.write("<");
        log.write(token);
        log.write("> ");
    }
    if (statement_ended_) log.line_end();
}

bool Reader::read_number(std::uint32_t& value) {
    if (!read_token(number_token_) || number_token_.empty()) return false;
    const auto converted = convert_integer_token(number_token_);
    if (!converted) return false;
    value = *converted;
    return true;
}

bool Reader::read_length(std::uint32_t& value, bool any_length) {
    if (!read_token(number_token_) || number_token_.empty()) return false;
    if (const auto converted = convert_integer_token(number_token_)) {
        // a negative length is taken as its 32-bit pattern, as it always was, but not in Full SVF
        if (any_length && number_token_.front() == '-' && *converted != 0) return false;
        value = *converted;
        return true;
    }
    if (!any_length || number_token_.size() > 10) return false;
    std::uint64_t decimal = 0;
    for (char c : number_token_) {
        if (c < '0' || c > '9') return false;
        decimal = decimal * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (decimal > 0xFFFF'FFFFull) return false;
    value = static_cast<std::uint32_t>(decimal);
    return true;
}

void Reader::skip_statement() {
    // read_token sets statement_ended at the end of the source, so this always ends
    while (!statement_ended_) read_token(scratch_token_);
}

void Reader::skip_to_line_end() {
    // A line feed that ended the last token was consumed with it: that line is over already.
    if (token_ended_by_line_feed_) return;
    std::uint8_t ch = ' ';
    skip_rest_of_line(ch);
}

std::string Reader::read_quoted_text() {
    std::string text;
    if (token_ended_by_line_feed_) return text;  // the line ended with the keyword

    std::uint8_t ch = ' ';
    while (ch != '\n' && ch != '"' && !source_eof_) read_char(ch);
    if (source_eof_ || ch == '\n') return text;  // no opening quote on the line

    read_char(ch);
    // an empty pair of quotes: the rest of the line is left to the reader
    if (ch == '"') return text;

    while (ch != '\n' && ch != '"' && !source_eof_) {
        if (text.size() < max_prompt_text) text.push_back(static_cast<char>(ch));
        read_char(ch);
    }
    // a text left unclosed at a CR LF line end reads as at an LF one
    if (ch == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
    skip_rest_of_line(ch);
    return text;
}

HexValue Reader::read_hex_digits() {
    SourceFile& source = source_;
    std::uint8_t* const digits = hex_digits_.data();
    const std::size_t capacity = hex_digits_.size();
    std::uint32_t count = 0;
    bool overflow = false;
    bool closed = false;
    bool invalid = false;
    std::uint32_t lines = 0;  // kept apart: stores through `digits` could alias a member
    // Takes one byte of the value; false when the value ends there (")" or an invalid byte).
    const auto take = [&](std::uint8_t kind) {
        if (kind < 16) {
            if (count < capacity) digits[count++] = kind;
            else overflow = true;  // read on to the ")" so that the statement stays in step
            return true;
        }
        if (kind == hex_line_feed) ++lines;
        else if (kind == hex_close) closed = true;
        else if (kind == hex_invalid) invalid = true;
        return kind < hex_close;
    };
    // The "(" that ended the field keyword is already gone; a "(" is skipped wherever it
    // stands. The value may span lines and does not stop at ";".
    while (!source_eof_) {
        // Most bytes are taken straight from the buffer; the last buffered one goes through
        // read_char, which notices the end of the file.
        const std::uint8_t* p = source.cursor();
        const std::uint8_t* const end = source.run_end();
        bool going = true;
        while (going && p < end) {
            if constexpr (word_at_a_time) {
                if (end - p >= 16 && capacity - count >= 16 && sixteen_digit_values(p, digits + count)) {
                    count += 16;
                    p += 16;
                    continue;
                }
            }
            going = take(hex_char_kinds[*p++]);
        }
        source.advance_to(p);
        if (!going) break;
        std::uint8_t ch = 0;
        read_char(ch);
        if (!take(hex_char_kinds[ch])) break;
    }
    hex_digit_count_ = count;
    line_number_ += lines;
    if (invalid) return HexValue::Invalid;
    if (!closed) return HexValue::Unclosed;
    if (overflow) return HexValue::TooLong;
    return HexValue::Read;
}

}  // namespace tapsmith::svf
