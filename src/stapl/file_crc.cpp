#include "stapl/file_crc.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tapsmith::stapl {
namespace {

constexpr std::array<std::uint16_t, 256> make_crc_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408u : crc >> 1;
        t[i] = static_cast<std::uint16_t>(crc);
    }
    return t;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = make_crc_table();

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_name_start(char c) { return is_name_char(c) && !(c >= '0' && c <= '9'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool same_word(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) { return upper(a) == b; });
}
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char u = upper(c);
    return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
}

// Reads a file's text as the language's lexical rules have it: blanks, `'` comments to the line
// end, `"` strings that may hold apostrophes and semicolons, statements ended by `;`.
class Cursor {
public:
    Cursor(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}
    std::size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    void skip_blanks_and_comments() {
        while (!at_end()) {
            if (is_blank(text_[pos_])) {
                ++pos_;
            } else if (text_[pos_] == '\'') {
                skip_to_line_end();
            } else {
                break;
            }
        }
    }
    // A name, or empty when none begins here.
    std::string_view word() {
        const std::size_t from = pos_;
        if (at_end() || !is_name_start(text_[pos_])) return {};
        while (!at_end() && is_name_char(text_[pos_])) ++pos_;
        return text_.substr(from, pos_ - from);
    }
    // The inside of a `"` string, or empty when none begins here.
    std::string_view string() {
        if (peek() != '"') return {};
        const std::size_t from = ++pos_;
        const std::size_t close = text_.find('"', from);
        pos_ = close == std::string_view::npos ? text_.size() : close + 1;
        return text_.substr(from, (close == std::string_view::npos ? text_.size() : close) - from);
    }
    // Past the `;` that ends the statement under way. The text is read in runs between the marks
    // (`;`, `"`, `'`), each found by memchr; a mark found is looked for again only once the
    // cursor has passed it (inside a string or a comment), and a `"` or `'` only up to the `;`,
    // so every byte is looked at a few times at most.
    void skip_statement() {
        constexpr std::size_t none = std::string_view::npos;
        std::size_t end = 0;  // the `;` (or the text's end) that the other two are looked for before
        std::size_t quote = 0;
        std::size_t apostrophe = 0;
        const auto before_end = [&](char c) {
            const std::size_t at = text_.substr(0, end).find(c, pos_);
            return at == none ? end : at;
        };
        const auto find_end = [&] {
            const std::size_t semicolon = text_.find(';', pos_);
            end = semicolon == none ? text_.size() : semicolon;
            quote = before_end('"');
            apostrophe = before_end('\'');
        };
        find_end();
        while (!at_end()) {
            if (end < pos_) find_end();
            if (quote < pos_) quote = before_end('"');
            if (apostrophe < pos_) apostrophe = before_end('\'');
            pos_ = std::min({end, quote, apostrophe});
            if (pos_ == end) {
                if (pos_ < text_.size()) ++pos_;
                return;
            }
            if (pos_ == quote) string();
            else skip_to_line_end();
        }
    }

private:
    void skip_to_line_end() {
        const std::size_t nl = text_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? text_.size() : nl;
    }

    std::string_view text_;
    std::size_t pos_;
};

// Calls `fn(cursor)` with the cursor on the first word of each statement (past a `label:`).
template <class Fn>
void for_each_statement(std::string_view file, Fn&& fn) {
    Cursor at(file, 0);
    at.skip_blanks_and_comments();
    while (!at.at_end()) {
        Cursor head = at;
        head.word();
        head.skip_blanks_and_comments();
        if (head.peek() == ':' && head.pos() != at.pos()) {
            at = Cursor(file, head.pos() + 1);
            at.skip_blanks_and_comments();
        }
        fn(Cursor(at));
        at.skip_statement();
        at.skip_blanks_and_comments();
    }
}

}  // namespace

std::uint16_t crc16_x25_without_cr(std::string_view bytes) {
    unsigned crc = 0xFFFF;
    for (const char c : bytes) {
        if (c == '\r') continue;
        crc = (crc >> 8) ^ kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF];
    }
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

CrcCheck check_file_crc(std::string_view file) {
    bool found = false;
    std::size_t keyword_at = 0;
    std::uint16_t value = 0;
    for_each_statement(file, [&](Cursor at) {
        const std::size_t from = at.pos();
        if (!same_word(at.word(), "CRC")) return;
        at.skip_blanks_and_comments();
        unsigned v = 0;
        int digits = 0;
        for (; digits < 5 && hex_value(at.peek()) >= 0; ++digits) {
            v = v << 4 | static_cast<unsigned>(hex_value(at.peek()));
            at = Cursor(file, at.pos() + 1);
        }
        at.skip_blanks_and_comments();
        found = digits == 4 && (at.at_end() || at.peek() == ';');
        keyword_at = from;
        value = static_cast<std::uint16_t>(v);
    });
    CrcCheck check;
    if (!found) return check;
    check.present = true;
    check.expected = value;
    const std::string_view before = file.substr(0, keyword_at);
    check.computed = crc16_x25_without_cr(before);
    check.line = static_cast<std::uint32_t>(1 + std::count(before.begin(), before.end(), '\n'));
    return check;
}

Dialect dialect_of(std::string_view file) {
    bool stapl_statement = false;
    bool stapl_note = false;
    bool jam1_note = false;
    for_each_statement(file, [&](Cursor at) {
        const std::string_view first = at.word();
        at.skip_blanks_and_comments();
        if (same_word(first, "NOTE")) {
            std::string_view key = at.peek() == '"' ? at.string() : at.word();
            at.skip_blanks_and_comments();
            const std::string_view value = at.string();
            if (same_word(key, "STAPL_VERSION")) stapl_note = true;
            if (same_word(key, "JAM_VERSION") && (value == "1" || value.starts_with("1."))) jam1_note = true;
        } else if (same_word(first, "ACTION") || same_word(first, "PROCEDURE") || same_word(first, "DATA")) {
            // `DATA = 1;` in a Jam 1.x file is an assignment, not a block.
            if (is_name_start(at.peek())) stapl_statement = true;
        }
    });
    if (jam1_note) return Dialect::Jam1;
    return stapl_statement || stapl_note ? Dialect::Stapl : Dialect::Jam1;
}

bool looks_compiled(std::string_view file) {
    constexpr std::size_t kLooked = 256;
    const std::string_view head = file.substr(0, std::min(file.size(), kLooked));
    return std::any_of(head.begin(), head.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && !is_blank(ch)) || c == 0x7F;
    });
}

}  // namespace tapsmith::stapl
