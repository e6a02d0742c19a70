// The SVF source reader and tokenizer: tokens, comments, "!" extension keywords, line
// counting, keyword lookup, number tokens, and the report and log lines of errors.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/io_error.hpp"
#include "svf_player/name_lookup.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::svf {

namespace {

// TAB, LF, CR, blank, "!", "(", "/" and ";" end a token; every other byte can be part of one.
constexpr std::array<bool, 256> make_separators() {
    std::array<bool, 256> table{};
    for (unsigned char c : {'\t', '\n', '\r', ' ', '!', '(', '/', ';'}) table[c] = true;
    return table;
}
constexpr std::array<bool, 256> separators = make_separators();

constexpr bool is_separator(std::uint8_t ch) { return separators[ch]; }

// The keywords that the reader also takes from behind a "!" (indexes 14 to 18).
bool is_extension_keyword(const std::string& word) {
    const auto index = find_name(word, statement_keywords);
    return index && *index >= 14;
}

// As `while (!end && !is_separator(ch)) { keep ch; ch = read_char_upper(); }`, with the bytes
// that cannot be the file's last taken straight from the read buffer. A token longer than
// max_token_length keeps its beginning.
void collect_token(PlayerState& s, std::string& token, std::uint8_t& ch) {
    SourceFile& source = s.source_file;
    while (!s.source_eof && !is_separator(ch)) {
        if (token.size() < max_token_length) token.push_back(static_cast<char>(ch));
        const std::uint8_t* const first = source.cursor();
        const std::uint8_t* const end = source.run_end();
        const std::uint8_t* q = first;
        // upper-casing changes no separator
        while (q < end && !is_separator(*q)) ++q;
        const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(q - first),
                                                       max_token_length - token.size());
        for (std::size_t i = 0; i < kept; ++i) token.push_back(static_cast<char>(to_upper(first[i])));
        if (q < end) {
            ch = *q;  // the terminator, consumed
            source.advance_to(q + 1);
            return;
        }
        source.advance_to(q);
        ch = to_upper(source.next(s.source_eof));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// As `while (ch != '\n' && !end) ch = read_char();`, looking for the line feed in the buffer.
void Player::skip_rest_of_line(std::uint8_t& ch) {
    PlayerState& s = state_;
    SourceFile& source = s.source_file;
    while (ch != '\n' && !s.source_eof) {
        const std::uint8_t* const first = source.cursor();
        const std::uint8_t* const end = source.run_end();
        if (const void* lf = std::memchr(first, '\n', static_cast<std::size_t>(end - first))) {
            ch = '\n';
            source.advance_to(static_cast<const std::uint8_t*>(lf) + 1);
            return;
        }
        source.advance_to(end);
        ch = source.next(s.source_eof);
    }
}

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

std::string error_line_prefix(std::uint32_t line_number, std::string_view command) {
    std::string line = "Line";
    line += line_number < 10 ? "   " : line_number < 100 ? "  " : " ";
    line += std::to_string(line_number);
    line += "  ";
    line += command;
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    return line;
}

// ---- LogFile ------------------------------------------------------------------------------

LogFile::~LogFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void LogFile::create(const char* path) {
    close();
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr)
        throw IoError(std::string("Cannot create ") + path + ": " + std::strerror(errno));
}

void LogFile::close() {
    if (file_ == nullptr) return;
    const bool failed = std::ferror(file_) != 0;
    const bool close_failed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed || close_failed)
        throw IoError(std::string("Cannot write ") + log_file_name + ": " + std::strerror(errno));
}

void LogFile::write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        throw IoError(std::string("Cannot write ") + log_file_name + ": " + std::strerror(errno));
}

void LogFile::write_number(std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void Player::log_text(std::string_view text) {
    if (state_.logging_enabled) state_.log_file.write(text);
}

void Player::log_line(std::string_view text) {
    if (!state_.logging_enabled) return;
    state_.log_file.write(text);
    state_.log_file.line_end();
}

// ---- Tokens -------------------------------------------------------------------------------

bool Player::read_token(std::string& token) {
    PlayerState& s = state_;
    if (s.source_eof) {
        s.statement_ended = true;
        return false;
    }
    const bool first_of_statement = s.statement_ended;
    s.statement_ended = false;
    token.clear();
    std::uint8_t ch = ' ';
    bool found = false;  // a token (or an extension keyword) was collected

    while (!s.source_eof && !found) {
        read_char_upper(ch);
        switch (ch) {
        case ' ':
        case '\t':
        case '\r':
            break;
        case '\n':
            ++s.line_number;
            break;
        case '!':
            if (s.source_eof) {  // a "!" as the last byte: an empty comment
                ++s.line_number;
                break;
            }
            read_char_upper(ch);
            if ((ch >= 'A' && ch <= 'Z') || ch == '_') {
                collect_token(s, token, ch);
                if (is_extension_keyword(token)) {
                    found = true;
                    break;
                }
            }
            // the rest of the line is a comment
            skip_rest_of_line(ch);
            token.clear();
            ++s.line_number;
            break;
        case '/':
            // one "/" is enough to start a comment; "//" behaves the same
            skip_rest_of_line(ch);
            ++s.line_number;
            break;
        default:
            found = true;
            // the first character goes through the same test, so ";" or "(" here gives an
            // empty token; the end-of-source test comes first, so the last byte of the file
            // never becomes part of a token
            collect_token(s, token, ch);
            break;
        }
    }

    s.statement_ended = ch == ';';
    // The terminator is consumed. A line feed that ends a token is not counted, but the line
    // is over: readers of "the rest of the line" must not discard the next one, and a token
    // whose line feed is the file's last byte is complete.
    s.token_ended_by_line_feed = found && ch == '\n';
    const bool result = !s.source_eof || s.token_ended_by_line_feed;

    if (s.logging_enabled) {
        LogFile& log = s.log_file;
        if (first_of_statement) {
            log.write_number(s.line_number);
            log.write(": ");
        }
        if (!token.empty()) {
            log.write("<");
            log.write(token);
            log.write("> ");
        }
        if (s.statement_ended) log.line_end();
    }
    return result;
}

std::uint8_t Player::lookup_keyword(const std::string& token) {
    if (const auto index = find_name(token, statement_keywords)) return static_cast<std::uint8_t>(*index);
    report_error(0, "UNKNOWN COMMAND or KEYWORD");
    return not_a_keyword;
}

bool Player::read_number(std::uint32_t& value) {
    if (!read_token(number_token_) || number_token_.empty()) return false;
    const auto converted = convert_integer_token(number_token_);
    if (!converted) return false;
    value = *converted;
    return true;
}

void Player::report_error(int kind, std::string_view message) {
    PlayerState& s = state_;
    ++s.error_count;
    std::string line = error_line_prefix(s.line_number, s.current_command);
    line += message;
    report_line(line);
    if (s.logging_enabled) {
        s.log_file.write("Line: ");
        s.log_file.write_number(s.line_number);
        s.log_file.write(": ");
        s.log_file.write(message);
        s.log_file.line_end();
    }
    if (kind == 2) {
        // read_token sets statement_ended at the end of the source, so this always ends
        while (!s.statement_ended) read_token(scratch_token_);
    }
}

}  // namespace tapsmith::svf
