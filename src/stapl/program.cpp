// Reading a JAM/STAPL file: comments out, statements split at their semicolons, the dialect
// told, the declarations' kinds learnt, then every statement read into its parts.
#include "stapl/program.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "stapl/compressed_array.hpp"
#include "stapl/file_crc.hpp"

namespace tapsmith::stapl {

namespace {

struct ReadError {
    std::uint32_t line;
    std::string text;
};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The character classes are ASCII's, whatever the locale, looked up in one table: a compressed
// array is a few hundred thousand characters of one literal.
enum CharClass : std::uint8_t {
    class_blank = 1,
    class_digit = 2,
    class_letter = 4,
    class_underscore = 8,
    class_hex_letter = 16,
    class_at = 32,
    class_mark = 64,  // what ends a statement or a run of its text: `"`, `'` and `;`
};

constexpr std::array<std::uint8_t, 256> make_char_classes() {
    std::array<std::uint8_t, 256> t{};
    for (const char c : {' ', '\t', '\n', '\r', '\f', '\v'}) t[static_cast<unsigned char>(c)] = class_blank;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = class_digit;
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = class_letter;
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = class_letter;
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] |= class_hex_letter;
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] |= class_hex_letter;
    t['_'] = class_underscore;
    t['@'] = class_at;
    for (const char c : {'"', '\'', ';'}) t[static_cast<unsigned char>(c)] = class_mark;
    return t;
}
constexpr std::array<std::uint8_t, 256> char_classes = make_char_classes();

constexpr bool in_class(char c, unsigned classes) {
    return (char_classes[static_cast<unsigned char>(c)] & classes) != 0;
}
constexpr bool is_digit(char c) { return in_class(c, class_digit); }
constexpr bool is_ident_start(char c) { return in_class(c, class_letter | class_underscore); }
constexpr bool is_ident_char(char c) { return in_class(c, class_letter | class_digit | class_underscore); }
constexpr bool is_hex_digit(char c) { return in_class(c, class_digit | class_hex_letter); }
constexpr bool is_binary_digit(char c) { return c == '0' || c == '1'; }
constexpr bool is_compressed_char(char c) {
    return in_class(c, class_letter | class_digit | class_underscore | class_at);
}
constexpr bool is_blank(char c) { return in_class(c, class_blank); }

// `text` in any case is `word` (upper case), without making the upper-case copy.
bool same_word(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != word[k]) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

std::optional<TapState> state_by_name(std::string_view name) {
    static constexpr std::pair<std::string_view, TapState> names[] = {
        {"RESET", TapState::TestLogicReset},  {"IDLE", TapState::RunTestIdle},    {"DRSELECT", TapState::SelectDrScan},
        {"DRCAPTURE", TapState::CaptureDr},   {"DRSHIFT", TapState::ShiftDr},     {"DREXIT1", TapState::Exit1Dr},
        {"DRPAUSE", TapState::PauseDr},       {"DREXIT2", TapState::Exit2Dr},     {"DRUPDATE", TapState::UpdateDr},
        {"IRSELECT", TapState::SelectIrScan}, {"IRCAPTURE", TapState::CaptureIr}, {"IRSHIFT", TapState::ShiftIr},
        {"IREXIT1", TapState::Exit1Ir},       {"IRPAUSE", TapState::PauseIr},     {"IREXIT2", TapState::Exit2Ir},
        {"IRUPDATE", TapState::UpdateIr},
    };
    const std::string key = upper(name);
    for (const auto& [text, state] : names)
        if (text == key) return state;
    return std::nullopt;
}

enum class Tok : std::uint8_t { End, Ident, Number, String, Punct };
struct Token {
    Tok kind = Tok::End;
    std::string_view text;
};

// The tokens of one statement's text (comments already blanked out).
class Lexer {
public:
    Lexer(std::string_view text, std::uint32_t line) : text_(text), line_(line) {}

    std::uint32_t line() const { return line_; }
    std::size_t position() const { return pos_; }
    std::string_view rest() const { return text_.substr(pos_); }

    Token peek() {
        const std::size_t keep = pos_;
        Token t = next();
        pos_ = keep;
        return t;
    }
    Token next() {
        pos_ = span<is_blank>(pos_);
        if (pos_ >= text_.size()) return {};
        const std::size_t start = pos_;
        const char c = text_[pos_];
        if (is_ident_start(c)) {
            pos_ = span<is_ident_char>(pos_);
            if (pos_ < text_.size() && text_[pos_] == '$') ++pos_;  // CHR$
            return {Tok::Ident, text_.substr(start, pos_ - start)};
        }
        if (is_digit(c)) {
            pos_ = span<is_digit>(pos_);
            return {Tok::Number, text_.substr(start, pos_ - start)};
        }
        if (c == '"') {
            const std::size_t close = text_.find('"', pos_ + 1);
            if (close == std::string_view::npos) fail("a string without its closing quote");
            pos_ = close + 1;
            return {Tok::String, text_.substr(start + 1, close - start - 1)};
        }
        static constexpr std::string_view pairs[] = {"==", "!=", "<=", ">=", "<<", ">>", "&&", "||", ".."};
        if (pos_ + 1 < text_.size()) {
            const char second = text_[pos_ + 1];
            for (std::string_view p : pairs)
                if (p[0] == c && p[1] == second) {
                    pos_ += 2;
                    return {Tok::Punct, p};
                }
        }
        ++pos_;
        return {Tok::Punct, text_.substr(start, 1)};
    }
    // The next token when it is `punct` (or the word `word`, any case); else nothing is taken.
    // Each reads the token once.
    bool accept(std::string_view punct) {
        const std::size_t keep = pos_;
        const Token t = next();
        if (t.kind == Tok::Punct && t.text == punct) return true;
        pos_ = keep;
        return false;
    }
    bool accept_word(std::string_view word) {
        const std::size_t keep = pos_;
        const Token t = next();
        if (t.kind == Tok::Ident && same_word(t.text, word)) return true;
        pos_ = keep;
        return false;
    }
    void expect(std::string_view punct) {
        if (!accept(punct)) fail("'" + std::string(punct) + "' expected");
    }
    Token expect_ident() {
        const Token t = next();
        if (t.kind != Tok::Ident) fail("a name expected");
        return t;
    }
    void expect_end() {
        if (peek().kind != Tok::End) fail("unexpected text '" + std::string(peek().text) + "'");
    }
    // The characters `keep` admits from here on, across blanks; the literal's text as written.
    template <bool (*keep)(char)>
    std::string_view body() {
        const std::size_t start = span<is_blank>(pos_);
        std::size_t end = start;
        // runs of admitted characters, blanks between them
        for (std::size_t at = start; at < text_.size();) {
            at = span<keep>(at);
            end = at;
            const std::size_t after = span<is_blank>(at);
            if (after == at || after >= text_.size() || !keep(text_[after])) break;
            at = after;
        }
        pos_ = end;
        return text_.substr(start, end - start);
    }
    [[noreturn]] void fail(std::string text) const { throw ReadError{line_, std::move(text)}; }

private:
    // The first position from `from` on whose character `keep` does not admit (or the end).
    template <bool (*keep)(char)>
    std::size_t span(std::size_t from) const {
        const std::size_t size = text_.size();
        const char* const text = text_.data();
        while (from < size && keep(text[from])) ++from;
        return from;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_;
};

struct RawStatement {
    std::string_view text;
    std::uint32_t line;
};

struct Fixup {
    std::uint32_t stmt;
    std::string name;
    std::uint32_t scope;
    std::uint32_t line;
    bool call;
};

class Reader {
public:
    Reader(const Limits& limits, Program& program) : limits_(limits), p_(program) {}

    void read(std::string_view text) {
        split(text);
        p_.dialect = dialect_of(text);
        learn_declarations();
        for (const RawStatement& raw : raw_) {
            Lexer lex(raw.text, raw.line);
            statement(lex, true);
        }
        if (proc_ != none) throw ReadError{last_line_, "PROCEDURE " + p_.procedures[proc_].name + " without ENDPROC"};
        if (data_ != none) throw ReadError{last_line_, "DATA without ENDDATA"};
        resolve();
    }

private:
    // Comments blanked out (newlines kept), carriage returns blanked, statements cut at ';': one
    // pass, which steps over the runs of a statement's text at once.
    void split(std::string_view text) {
        clean_.assign(text.begin(), text.end());
        char* const all = clean_.data();
        const std::size_t size = clean_.size();
        std::uint32_t line = 1;
        std::size_t start = 0;
        bool in_string = false;
        std::uint32_t start_line = 0;
        std::uint32_t string_line = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (!in_class(all[i], class_blank | class_mark)) {
                // the statement's text: nothing to do up to the next blank or mark
                if (start_line == 0) start_line = line;
                while (i + 1 < size && !in_class(all[i + 1], class_blank | class_mark)) ++i;
                continue;
            }
            const char c = all[i];
            if (c == '\r') {
                all[i] = ' ';
            } else if (c == '\n') {
                ++line;
            } else if (c == '\'' && !in_string) {
                // a comment, up to the line end
                while (i < size && all[i] != '\n') all[i++] = ' ';
                --i;
            } else if (c == '"') {
                if (start_line == 0) start_line = line;
                in_string = !in_string;
                string_line = line;
            } else if (c == ';' || c == '\'') {
                if (start_line == 0) start_line = line;
                if (c == ';' && !in_string) {
                    if (i - start > limits_.max_statement_bytes)
                        throw ReadError{start_line, "a statement longer than " +
                                                        std::to_string(limits_.max_statement_bytes) + " bytes"};
                    raw_.push_back({std::string_view(all + start, i - start), start_line});
                    last_line_ = start_line;
                    start = i + 1;
                    start_line = 0;
                }
            }
        }
        if (in_string) throw ReadError{string_line, "a string without its closing quote"};
        if (start_line != 0) throw ReadError{start_line, "a statement without its ';' at the end of the file"};
    }

    static std::string_view first_word(Lexer& lex) {
        Token t = lex.next();
        if (t.kind == Tok::Ident && lex.peek().kind == Tok::Punct && lex.peek().text == ":") {
            lex.next();
            t = lex.next();
        }
        return t.kind == Tok::Ident ? t.text : std::string_view{};
    }

    void learn_declarations() {
        for (const RawStatement& raw : raw_) {
            Lexer lex(raw.text, raw.line);
            const std::string word = upper(first_word(lex));
            if (word != "BOOLEAN" && word != "INTEGER") continue;
            const Token name = lex.next();
            if (name.kind != Tok::Ident) continue;
            const bool array = lex.accept("[");
            const SymbolKind kind = word == "BOOLEAN" ? (array ? SymbolKind::BooleanArray : SymbolKind::Boolean)
                                                      : (array ? SymbolKind::IntegerArray : SymbolKind::Integer);
            const std::string key = upper(name.text);
            const auto found = p_.symbol_index.find(key);
            if (found == p_.symbol_index.end()) {
                p_.symbol_index.emplace(key, static_cast<std::uint32_t>(p_.symbols.size()));
                p_.symbols.push_back({key, kind});
            } else if (p_.symbols[found->second].kind != kind) {
                throw ReadError{raw.line, "'" + std::string(name.text) + "' declared as two different kinds"};
            }
        }
    }

    // The slot of a name; a name no declaration makes is an integer that reading finds undefined.
    std::uint32_t slot_of(std::string_view name) {
        const std::string key = upper(name);
        const auto found = p_.symbol_index.find(key);
        if (found != p_.symbol_index.end()) return found->second;
        const auto slot = static_cast<std::uint32_t>(p_.symbols.size());
        p_.symbol_index.emplace(key, slot);
        p_.symbols.push_back({key, SymbolKind::Integer});
        return slot;
    }
    const Symbol* symbol(std::string_view name) const {
        const auto found = p_.symbol_index.find(upper(name));
        return found == p_.symbol_index.end() ? nullptr : &p_.symbols[found->second];
    }

    std::uint32_t emit(Stmt stmt) {
        p_.stmts.push_back(std::move(stmt));
        return static_cast<std::uint32_t>(p_.stmts.size() - 1);
    }
    Stmt make(StmtKind kind, const Lexer& lex) const {
        Stmt s;
        s.kind = kind;
        s.line = lex.line();
        return s;
    }

    // ---- expressions ---------------------------------------------------------------------
    std::uint32_t node(Expr e, const Lexer& lex) {
        std::uint32_t d = 1;
        if (e.a != none) d = std::max(d, depth_[e.a] + 1);
        if (e.b != none) d = std::max(d, depth_[e.b] + 1);
        if (d > limits_.max_expression_depth) lex.fail("an expression nested too deeply");
        p_.exprs.push_back(e);
        depth_.push_back(d);
        return static_cast<std::uint32_t>(p_.exprs.size() - 1);
    }
    std::uint32_t constant(std::int32_t v, const Lexer& lex) {
        Expr e;
        e.value = v;
        return node(e, lex);
    }

    struct Level {
        std::string_view token;
        Op op;
        int level;
    };
    static constexpr Level binary_ops[] = {
        {"*", Op::Mul, 9},   {"/", Op::Div, 9},  {"%", Op::Mod, 9}, {"+", Op::Add, 8},    {"-", Op::Sub, 8},
        {"<<", Op::Shl, 7},  {">>", Op::Shr, 7}, {"<", Op::Lt, 6},  {"<=", Op::Le, 6},    {">", Op::Gt, 6},
        {">=", Op::Ge, 6},   {"==", Op::Eq, 5},  {"!=", Op::Ne, 5}, {"&", Op::BitAnd, 4}, {"^", Op::BitXor, 3},
        {"|", Op::BitOr, 2}, {"&&", Op::And, 1}, {"||", Op::Or, 0},
    };

    std::uint32_t expression(Lexer& lex, int min_level = 0) {
        std::uint32_t left = unary(lex);
        for (;;) {
            const Token t = lex.peek();
            if (t.kind != Tok::Punct) return left;
            const Level* found = nullptr;
            for (const Level& l : binary_ops)
                if (l.token == t.text) found = &l;
            if (found == nullptr || found->level < min_level) return left;
            lex.next();
            const std::uint32_t right = expression(lex, found->level + 1);
            Expr e;
            e.op = found->op;
            e.a = left;
            e.b = right;
            left = node(e, lex);
        }
    }

    // Bounds the reader's own recursion: parentheses, unary operators, IF inside IF.
    struct Nesting {
        Nesting(std::uint32_t& depth, std::uint32_t limit, const Lexer& lex) : depth_(depth) {
            if (++depth_ > limit) lex.fail("a statement nested too deeply");
        }
        ~Nesting() { --depth_; }
        std::uint32_t& depth_;
    };

    std::uint32_t unary(Lexer& lex) {
        Nesting nesting(nesting_, limits_.max_expression_depth, lex);
        const Token t = lex.peek();
        if (t.kind == Tok::Punct && (t.text == "-" || t.text == "!" || t.text == "~" || t.text == "+")) {
            lex.next();
            const std::uint32_t operand = unary(lex);
            if (t.text == "+") return operand;
            Expr e;
            e.op = t.text == "-" ? Op::Neg : t.text == "!" ? Op::Not : Op::BitNot;
            e.a = operand;
            return node(e, lex);
        }
        return primary(lex);
    }

    static std::int32_t decimal(std::string_view digits) {
        std::uint32_t v = 0;
        for (char c : digits) v = v * 10u + static_cast<std::uint32_t>(c - '0');
        return static_cast<std::int32_t>(v);
    }

    std::uint32_t primary(Lexer& lex) {
        const Token t = lex.next();
        if (t.kind == Tok::Number) return constant(decimal(t.text), lex);
        if (t.kind == Tok::Punct && t.text == "(") {
            const std::uint32_t inner = expression(lex);
            lex.expect(")");
            return inner;
        }
        if (t.kind == Tok::Punct && (t.text == "$" || t.text == "#" || t.text == "@"))
            lex.fail("a Boolean array literal where a number is expected");
        if (t.kind != Tok::Ident)
            lex.fail(t.kind == Tok::End ? "an expression expected" : "unexpected '" + std::string(t.text) + "'");
        const std::string word = upper(t.text);
        if (lex.peek().kind == Tok::Punct && lex.peek().text == "(") {
            static constexpr std::pair<std::string_view, Op> functions[] = {
                {"INT", Op::IntOf}, {"BOOL", Op::BoolOf}, {"ABS", Op::Abs},     {"LOG2", Op::Log2},
                {"SQRT", Op::Sqrt}, {"CEIL", Op::Ceil},   {"FLOOR", Op::Floor},
            };
            for (const auto& [name, op] : functions) {
                if (name != word) continue;
                lex.next();
                Expr e;
                e.op = op;
                if (op == Op::IntOf) {
                    const Ref operand = bits_operand(lex, false);
                    if (operand.kind == RefKind::Value) {
                        lex.expect(")");
                        return operand.hi;
                    }
                    e.slot = static_cast<std::uint32_t>(int_operands_.size());
                    int_operands_.push_back(operand);
                } else {
                    e.a = expression(lex);
                }
                lex.expect(")");
                return node(e, lex);
            }
        }
        const std::uint32_t slot = slot_of(t.text);
        const SymbolKind kind = p_.symbols[slot].kind;
        Expr e;
        e.slot = slot;
        if (!is_array(kind)) {
            e.op = Op::Scalar;
            return node(e, lex);
        }
        if (!lex.accept("[")) lex.fail("the array '" + std::string(t.text) + "' where a number is expected");
        e.op = Op::Element;
        e.a = expression(lex);
        if (lex.peek().text == "..") lex.fail("a slice of '" + std::string(t.text) + "' where a number is expected");
        lex.expect("]");
        return node(e, lex);
    }

    std::uint32_t add_literal(BitLiteral literal, const Lexer& lex) {
        literal_bytes_ += literal.bits.size();
        if (literal_bytes_ > limits_.max_array_bytes) lex.fail("the literals take more memory than allowed");
        p_.literals.push_back(std::move(literal));
        return static_cast<std::uint32_t>(p_.literals.size() - 1);
    }
    // Digits with the rightmost one holding the lowest elements.
    std::uint32_t digits_literal(std::string_view digits, int bits_per_digit, const Lexer& lex) {
        std::string clean;
        for (char c : digits)
            if (!is_blank(c)) clean.push_back(c);
        if (clean.size() * bits_per_digit > limits_.max_array_elements)
            lex.fail("a literal longer than an array may be");
        BitLiteral lit;
        lit.count = static_cast<std::uint32_t>(clean.size() * bits_per_digit);
        lit.bits.assign((lit.count + 7) / 8, 0);
        std::uint32_t k = 0;
        for (std::size_t i = clean.size(); i-- > 0;) {
            const int v = bits_per_digit == 4 ? hex_value(clean[i]) : clean[i] - '0';
            for (int b = 0; b < bits_per_digit; ++b, ++k)
                if ((v >> b & 1) != 0) lit.bits[k / 8] = static_cast<std::uint8_t>(lit.bits[k / 8] | 1u << (k % 8));
        }
        return add_literal(std::move(lit), lex);
    }
    // Jam 1.x BIN: the leftmost digit is element 0, as Jam 1.x writes its slices from 0 up.
    std::uint32_t jam_binary_literal(std::string_view digits, const Lexer& lex) {
        std::string clean;
        for (char c : digits)
            if (!is_blank(c)) clean.push_back(c);
        if (clean.size() > limits_.max_array_elements) lex.fail("a literal longer than an array may be");
        BitLiteral lit;
        lit.count = static_cast<std::uint32_t>(clean.size());
        lit.bits.assign((lit.count + 7) / 8, 0);
        for (std::uint32_t k = 0; k < lit.count; ++k)
            if (clean[k] == '1') lit.bits[k / 8] = static_cast<std::uint8_t>(lit.bits[k / 8] | 1u << (k % 8));
        return add_literal(std::move(lit), lex);
    }
    std::uint32_t compressed_literal(std::string_view text, const Lexer& lex) {
        BitLiteral lit;
        std::string error;
        if (!decode_compressed(text, p_.dialect == Dialect::Jam1, limits_.max_array_elements / 8, lit.bits, error))
            lex.fail("a compressed array that does not decode: " + error);
        lit.count = static_cast<std::uint32_t>(lit.bits.size() * 8);
        return add_literal(std::move(lit), lex);
    }

    template <bool (*keep)(char)>
    std::string_view checked_body(Lexer& lex, std::string_view what) {
        const std::string_view body = lex.body<keep>();
        if (body.empty()) lex.fail(std::string(what) + " literal without digits");
        return body;
    }

    // A Boolean-array value or place: a literal, an array, its slice or element, or an integer
    // expression (its bits). `bare_hex`: Jam 1.x reads bare digits as hex here.
    Ref bits_operand(Lexer& lex, bool bare_hex) {
        Ref r;
        const Token t = lex.peek();
        if (t.kind == Tok::Punct && p_.dialect == Dialect::Stapl && (t.text == "$" || t.text == "#" || t.text == "@")) {
            lex.next();
            r.kind = RefKind::Literal;
            if (t.text == "$") r.slot = digits_literal(checked_body<is_hex_digit>(lex, "a hex"), 4, lex);
            else if (t.text == "#") r.slot = digits_literal(checked_body<is_binary_digit>(lex, "a binary"), 1, lex);
            else r.slot = compressed_literal(checked_body<is_compressed_char>(lex, "a compressed"), lex);
            return r;
        }
        if (t.kind == Tok::Ident && p_.dialect == Dialect::Jam1) {
            const std::string word = upper(t.text);
            if (word == "BIN" || word == "HEX" || word == "ACA" || word == "RLC") {
                lex.next();
                r.kind = RefKind::Literal;
                if (word == "BIN") r.slot = jam_binary_literal(checked_body<is_binary_digit>(lex, "a BIN"), lex);
                else if (word == "HEX") r.slot = digits_literal(checked_body<is_hex_digit>(lex, "a HEX"), 4, lex);
                else if (word == "ACA")
                    r.slot = compressed_literal(checked_body<is_compressed_char>(lex, "an ACA"), lex);
                else lex.fail("RLC literals are not supported");
                return r;
            }
        }
        if (bare_hex && p_.dialect == Dialect::Jam1 && t.kind == Tok::Number) {
            // Bare digits (hex letters too) up to the end of the operand.
            std::string_view rest = lex.rest();
            std::size_t n = 0;
            while (n < rest.size() && rest[n] != ',' && rest[n] != ';') ++n;
            std::string_view operand = rest.substr(0, n);
            while (!operand.empty() && is_blank(operand.back())) operand.remove_suffix(1);
            while (!operand.empty() && is_blank(operand.front())) operand.remove_prefix(1);
            if (!operand.empty() && std::all_of(operand.begin(), operand.end(), is_hex_digit)) {
                r.kind = RefKind::Literal;
                r.slot = digits_literal(lex.body<is_hex_digit>(), 4, lex);
                return r;
            }
        }
        if (t.kind == Tok::Ident) {
            const Symbol* sym = symbol(t.text);
            if (sym != nullptr && sym->kind == SymbolKind::BooleanArray) {
                const Lexer keep = lex;
                lex.next();
                r = array_place(lex, t.text);
                const Token after = lex.peek();
                if (after.kind == Tok::End || after.text == "," || after.text == ")") {
                    if (r.kind == RefKind::Element) r = Ref{RefKind::Slice, r.slot, r.hi, r.hi};
                    return r;
                }
                lex = keep;  // an expression that starts with an element
                r = Ref{};
            }
        }
        r.kind = RefKind::Value;
        r.hi = expression(lex);
        return r;
    }

    // After an array's name: [] , [i..j], [i] or nothing (the whole array).
    Ref array_place(Lexer& lex, std::string_view name) {
        Ref r;
        r.slot = slot_of(name);
        if (!lex.accept("[")) {
            r.kind = RefKind::Whole;
            return r;
        }
        if (lex.accept("]")) {
            r.kind = RefKind::Whole;
            return r;
        }
        r.hi = expression(lex);
        if (lex.accept("..")) {
            r.kind = RefKind::Slice;
            r.lo = expression(lex);
        } else {
            r.kind = RefKind::Element;
        }
        lex.expect("]");
        return r;
    }

    Ref place(Lexer& lex) {
        const Token name = lex.expect_ident();
        const std::uint32_t slot = slot_of(name.text);
        if (is_array(p_.symbols[slot].kind)) return array_place(lex, name.text);
        if (lex.peek().text == "[") lex.fail("'" + std::string(name.text) + "' is not an array");
        return Ref{RefKind::Scalar, slot, none, none};
    }

    TapState state_word(Lexer& lex) {
        const Token t = lex.expect_ident();
        const auto state = state_by_name(t.text);
        if (!state) lex.fail("'" + std::string(t.text) + "' is not a JTAG state");
        return *state;
    }
    static bool is_stable(TapState s) {
        return s == TapState::TestLogicReset || s == TapState::RunTestIdle || s == TapState::PauseDr ||
               s == TapState::PauseIr;
    }
    // The states a scan may end in and a wait may wait in: RESET, IDLE, DRPAUSE, IRPAUSE.
    TapState stable_state(TapState s, const Lexer& lex) {
        if (!is_stable(s)) lex.fail("a scan ends and a wait waits in RESET, IDLE, DRPAUSE or IRPAUSE only");
        return s;
    }

    // ---- statements ----------------------------------------------------------------------
    using Handler = void (Reader::*)(Lexer&, const std::string&);
    struct Keyword {
        std::string_view word;
        Handler handler;
        bool stapl_block = false;  // a STAPL file's ACTION, PROCEDURE or DATA framing: not after THEN
    };

    void statement(Lexer& lex, bool top) {
        static constexpr Keyword keywords[] = {
            {"LET", &Reader::let},
            {"BOOLEAN", &Reader::declaration},
            {"INTEGER", &Reader::declaration},
            {"IRSCAN", &Reader::scan},
            {"DRSCAN", &Reader::scan},
            {"IRSTOP", &Reader::stop},
            {"DRSTOP", &Reader::stop},
            {"STATE", &Reader::state},
            {"WAIT", &Reader::wait},
            {"FREQUENCY", &Reader::frequency},
            {"PREIR", &Reader::pad},
            {"PREDR", &Reader::pad},
            {"POSTIR", &Reader::pad},
            {"POSTDR", &Reader::pad},
            {"PADDING", &Reader::padding},
            {"CALL", &Reader::call_or_goto},
            {"GOTO", &Reader::call_or_goto},
            {"RETURN", &Reader::return_statement},
            {"IF", &Reader::if_statement},
            {"FOR", &Reader::for_statement},
            {"NEXT", &Reader::next_statement},
            {"PUSH", &Reader::push},
            {"POP", &Reader::pop},
            {"PRINT", &Reader::print},
            {"EXPORT", &Reader::export_statement},
            {"EXIT", &Reader::exit_statement},
            {"NOTE", &Reader::note},
            {"CRC", &Reader::crc},
            {"VECTOR", &Reader::refused},
            {"VMAP", &Reader::refused},
            {"ACTION", &Reader::action, true},
            {"PROCEDURE", &Reader::procedure, true},
            {"ENDPROC", &Reader::end_procedure, true},
            {"DATA", &Reader::data_block, true},
            {"ENDDATA", &Reader::end_data, true},
        };
        Token t = lex.next();
        while (top && t.kind == Tok::Ident && lex.peek().text == ":") {
            lex.next();
            const std::string key = label_key(proc_, t.text);
            if (!labels_.emplace(key, static_cast<std::uint32_t>(p_.stmts.size())).second)
                lex.fail("the label '" + std::string(t.text) + "' appears twice");
            t = lex.next();
        }
        if (t.kind == Tok::End) {
            if (!top) lex.fail("a statement expected after THEN");
            emit(make(StmtKind::Nop, lex));
            return;
        }
        if (t.kind != Tok::Ident) lex.fail("a statement expected, not '" + std::string(t.text) + "'");
        const std::string word = upper(t.text);
        const Token after = lex.peek();
        // No statement's keyword is followed by '=': a name so followed is assigned to (an
        // undeclared one is found undefined when the assignment runs).
        if (word != "LET" && after.kind == Tok::Punct &&
            (after.text == "=" || (after.text == "[" && symbol(t.text) != nullptr))) {
            assignment(lex, t);
            return;
        }
        for (const Keyword& k : keywords) {
            if (k.word != word) continue;
            if (k.stapl_block && (!top || p_.dialect != Dialect::Stapl)) break;
            (this->*k.handler)(lex, word);
            return;
        }
        lex.fail("unknown statement '" + std::string(t.text) + "'");
    }

    void emit_expression_statement(Lexer& lex, StmtKind kind) {
        Stmt s = make(kind, lex);
        s.a = expression(lex);
        lex.expect_end();
        emit(std::move(s));
    }

    void let(Lexer& lex, const std::string&) { assignment(lex, lex.expect_ident()); }
    void stop(Lexer& lex, const std::string& word) {
        Stmt s = make(word == "IRSTOP" ? StmtKind::IrStop : StmtKind::DrStop, lex);
        s.states.push_back(stable_state(state_word(lex), lex));
        lex.expect_end();
        emit(std::move(s));
    }
    void state(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::State, lex);
        while (lex.peek().kind != Tok::End) s.states.push_back(state_word(lex));
        if (s.states.empty()) lex.fail("STATE without a state");
        emit(std::move(s));
    }
    void frequency(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Frequency, lex);
        if (lex.peek().kind != Tok::End) s.a = expression(lex);
        lex.expect_end();
        emit(std::move(s));
    }
    void pad(Lexer& lex, const std::string& word) {
        Stmt s = make(StmtKind::Pad, lex);
        s.slot = word == "PREIR" ? 0 : word == "PREDR" ? 1 : word == "POSTIR" ? 2 : 3;
        s.a = expression(lex);
        if (lex.accept(",")) s.source = bits_operand(lex, true);
        lex.expect_end();
        emit(std::move(s));
    }
    void padding(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Padding, lex);
        for (int i = 0; i < 4; ++i) {
            if (i > 0) lex.expect(",");
            s.list.push_back(expression(lex));
        }
        lex.expect_end();
        emit(std::move(s));
    }
    void call_or_goto(Lexer& lex, const std::string& word) {
        Stmt s = make(word == "CALL" ? StmtKind::Call : StmtKind::Goto, lex);
        const Token target = lex.expect_ident();
        lex.expect_end();
        fixups_.push_back({emit(std::move(s)), upper(target.text), proc_, lex.line(), word == "CALL"});
    }
    void return_statement(Lexer& lex, const std::string&) {
        lex.expect_end();
        emit(make(StmtKind::Return, lex));
    }
    void if_statement(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::If, lex);
        s.a = expression(lex);
        if (!lex.accept_word("THEN")) lex.fail("THEN expected");
        const std::uint32_t at = emit(std::move(s));
        Nesting nesting(nesting_, limits_.max_expression_depth, lex);
        statement(lex, false);
        p_.stmts[at].jump = static_cast<std::uint32_t>(p_.stmts.size());
    }
    void for_statement(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::For, lex);
        const Token var = lex.expect_ident();
        s.slot = slot_of(var.text);
        if (is_array(p_.symbols[s.slot].kind)) lex.fail("a FOR over an array");
        lex.expect("=");
        s.a = expression(lex);
        if (!lex.accept_word("TO")) lex.fail("TO expected");
        s.b = expression(lex);
        if (lex.accept_word("STEP")) s.c = expression(lex);
        lex.expect_end();
        const std::uint32_t slot = s.slot;
        open_loops_[slot].push_back(emit(std::move(s)));
    }
    void next_statement(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Next, lex);
        const Token var = lex.expect_ident();
        lex.expect_end();
        s.slot = slot_of(var.text);
        // A FOR's own NEXT is the next one of its variable that no later FOR of it takes; a run
        // may still reach a NEXT from another loop (files jump out of loops), so the loop a
        // NEXT closes is found while running.
        std::vector<std::uint32_t>& open = open_loops_[s.slot];
        const std::uint32_t at = emit(std::move(s));
        if (!open.empty()) {
            p_.stmts[open.back()].jump = at;
            open.pop_back();
        }
    }
    void push(Lexer& lex, const std::string&) { emit_expression_statement(lex, StmtKind::Push); }
    void exit_statement(Lexer& lex, const std::string&) { emit_expression_statement(lex, StmtKind::Exit); }
    void pop(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Pop, lex);
        s.target = place(lex);
        if (s.target.kind != RefKind::Scalar && s.target.kind != RefKind::Element) lex.fail("POP into a whole array");
        lex.expect_end();
        emit(std::move(s));
    }
    void export_statement(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Export, lex);
        const Token key = lex.next();
        if (key.kind != Tok::String) lex.fail("EXPORT without its key string");
        s.text = std::string(key.text);
        lex.expect(",");
        s.source = bits_operand(lex, false);
        lex.expect_end();
        emit(std::move(s));
    }
    void crc(Lexer& lex, const std::string&) {
        // Checked before the run (check_file_crc); here only its form.
        if (lex.body<is_hex_digit>().empty()) lex.fail("CRC without its digits");
        lex.expect_end();
    }
    void refused(Lexer& lex, const std::string& word) {
        lex.fail(word + " drives parallel pins, which no JTAG adapter here has: the file cannot be played");
    }
    void end_procedure(Lexer& lex, const std::string&) {
        if (proc_ == none) lex.fail("ENDPROC outside a procedure");
        lex.expect_end();
        open_loops_.clear();
        p_.procedures[proc_].end = emit(make(StmtKind::EndProc, lex));
        proc_ = none;
    }
    void data_block(Lexer& lex, const std::string&) {
        if (proc_ != none || data_ != none) lex.fail("DATA inside a procedure or another DATA block");
        const Token name = lex.expect_ident();
        lex.expect_end();
        data_ = static_cast<std::uint32_t>(p_.data_blocks.size());
        p_.data_blocks.push_back({upper(name.text), static_cast<std::uint32_t>(p_.stmts.size()), 0});
    }
    void end_data(Lexer& lex, const std::string&) {
        if (data_ == none) lex.fail("ENDDATA outside a DATA block");
        lex.expect_end();
        p_.data_blocks[data_].end = emit(make(StmtKind::EndData, lex));
        data_ = none;
    }

    static std::string label_key(std::uint32_t scope, std::string_view name) {
        return std::to_string(scope == none ? 0 : scope + 1) + ":" + upper(name);
    }

    void assignment(Lexer& lex, Token name) {
        Stmt s = make(StmtKind::Assign, lex);
        const std::uint32_t slot = slot_of(name.text);
        const SymbolKind kind = p_.symbols[slot].kind;
        if (is_array(kind)) s.target = array_place(lex, name.text);
        else s.target = Ref{RefKind::Scalar, slot, none, none};
        lex.expect("=");
        const bool bits = kind == SymbolKind::BooleanArray && s.target.kind != RefKind::Element;
        if (kind == SymbolKind::IntegerArray && s.target.kind != RefKind::Element)
            lex.fail("an integer array is assigned one element at a time");
        if (bits) s.source = bits_operand(lex, true);
        else s.source = Ref{RefKind::Value, none, expression(lex), none};
        lex.expect_end();
        emit(std::move(s));
    }

    void declaration(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Declare, lex);
        const Token name = lex.expect_ident();
        s.slot = slot_of(name.text);
        const SymbolKind kind = p_.symbols[s.slot].kind;
        if (is_array(kind)) {
            lex.expect("[");
            s.a = expression(lex);
            lex.expect("]");
        }
        if (lex.accept("=")) {
            if (kind == SymbolKind::BooleanArray) {
                s.source = bits_operand(lex, true);
            } else if (kind == SymbolKind::IntegerArray) {
                do s.list.push_back(expression(lex));
                while (lex.accept(","));
            } else {
                s.b = expression(lex);
            }
        }
        lex.expect_end();
        emit(std::move(s));
    }

    void scan(Lexer& lex, const std::string& word) {
        Stmt s = make(StmtKind::Scan, lex);
        s.slot = word == "DRSCAN" ? 1 : 0;
        s.a = expression(lex);
        lex.expect(",");
        s.source = bits_operand(lex, true);
        while (lex.accept(",")) {
            if (lex.accept_word("CAPTURE")) {
                s.target = bits_operand(lex, false);
                if (s.target.kind != RefKind::Whole && s.target.kind != RefKind::Slice)
                    lex.fail("CAPTURE into something not a Boolean array");
            } else if (lex.accept_word("COMPARE")) {
                s.expected = bits_operand(lex, true);
                lex.expect(",");
                s.mask = bits_operand(lex, true);
                lex.expect(",");
                s.flag = place(lex);
                if (p_.symbols[s.flag.slot].kind != SymbolKind::Boolean &&
                    p_.symbols[s.flag.slot].kind != SymbolKind::BooleanArray)
                    lex.fail("COMPARE sets a Boolean");
                if (s.flag.kind == RefKind::Whole || s.flag.kind == RefKind::Slice)
                    lex.fail("COMPARE sets one Boolean");
            } else {
                lex.fail("CAPTURE or COMPARE expected");
            }
        }
        lex.expect_end();
        emit(std::move(s));
    }

    void wait(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Wait, lex);
        std::optional<TapState> wait_state;
        std::optional<TapState> end_state;
        bool timed = false;
        do {
            const Token t = lex.peek();
            if (t.kind == Tok::Ident && state_by_name(t.text)) {
                lex.next();
                if (!timed && !wait_state) wait_state = stable_state(*state_by_name(t.text), lex);
                else if (timed && !end_state) end_state = stable_state(*state_by_name(t.text), lex);
                else lex.fail("a state out of place in WAIT");
                continue;
            }
            const std::uint32_t amount = expression(lex);
            if (lex.accept_word("CYCLES") || lex.accept_word("CYCLE")) {
                if (s.a != none) lex.fail("CYCLES twice in WAIT");
                s.a = amount;
            } else if (lex.accept_word("USEC")) {
                if (s.b != none) lex.fail("USEC twice in WAIT");
                s.b = amount;
            } else {
                lex.fail("CYCLES or USEC expected");
            }
            timed = true;
        } while (lex.accept(","));
        lex.expect_end();
        if (!timed) lex.fail("WAIT without CYCLES or USEC");
        s.states = {wait_state.value_or(TapState::RunTestIdle),
                    end_state.value_or(wait_state.value_or(TapState::RunTestIdle))};
        emit(std::move(s));
    }

    void print(Lexer& lex, const std::string&) {
        Stmt s = make(StmtKind::Print, lex);
        if (lex.peek().kind != Tok::End) {
            do {
                PrintItem item;
                const Token t = lex.peek();
                if (t.kind == Tok::String) {
                    lex.next();
                    item.text = std::string(t.text);
                } else if (t.kind == Tok::Ident && upper(t.text) == "CHR$") {
                    lex.next();
                    lex.expect("(");
                    item.kind = PrintItem::Kind::Char;
                    item.expr = expression(lex);
                    lex.expect(")");
                } else {
                    item.kind = PrintItem::Kind::Number;
                    item.expr = expression(lex);
                }
                s.items.push_back(std::move(item));
            } while (lex.accept(","));
        }
        lex.expect_end();
        emit(std::move(s));
    }

    void note(Lexer& lex, const std::string&) {
        const Token key = lex.next();
        if (key.kind != Tok::String && key.kind != Tok::Ident) lex.fail("NOTE without its key");
        const Token text = lex.next();
        if (text.kind != Tok::String) lex.fail("NOTE without its text");
        lex.expect_end();
        p_.notes.push_back({std::string(key.text), std::string(text.text)});
    }

    void action(Lexer& lex, const std::string&) {
        ActionInfo a;
        a.name = upper(lex.expect_ident().text);
        if (lex.peek().kind == Tok::String) a.description = std::string(lex.next().text);
        lex.expect("=");
        do {
            ActionProcedure proc;
            proc.name = upper(lex.expect_ident().text);
            if (lex.accept_word("OPTIONAL")) proc.kind = ActionProcedure::Kind::Optional;
            else if (lex.accept_word("RECOMMENDED")) proc.kind = ActionProcedure::Kind::Recommended;
            a.procedures.push_back(std::move(proc));
        } while (lex.accept(","));
        lex.expect_end();
        for (const ActionInfo& other : p_.actions)
            if (other.name == a.name) lex.fail("the action '" + a.name + "' appears twice");
        action_lines_.push_back(lex.line());
        p_.actions.push_back(std::move(a));
    }

    void procedure(Lexer& lex, const std::string&) {
        if (proc_ != none || data_ != none) lex.fail("PROCEDURE inside a procedure or a DATA block");
        Procedure proc;
        proc.name = upper(lex.expect_ident().text);
        std::vector<std::string> uses;
        if (lex.accept_word("USES")) {
            do uses.push_back(upper(lex.expect_ident().text));
            while (lex.accept(","));
        }
        lex.expect_end();
        for (const Procedure& other : p_.procedures)
            if (other.name == proc.name) lex.fail("the procedure '" + proc.name + "' appears twice");
        proc.begin = static_cast<std::uint32_t>(p_.stmts.size());
        proc_ = static_cast<std::uint32_t>(p_.procedures.size());
        uses_.push_back({std::move(uses), lex.line()});
        p_.procedures.push_back(std::move(proc));
    }

    std::uint32_t procedure_index(std::string_view name) const {
        for (std::uint32_t i = 0; i < p_.procedures.size(); ++i)
            if (p_.procedures[i].name == name) return i;
        return none;
    }

    void resolve() {
        for (const Fixup& f : fixups_) {
            Stmt& s = p_.stmts[f.stmt];
            if (f.call && p_.dialect == Dialect::Stapl) {
                s.slot = procedure_index(f.name);
                if (s.slot == none) throw ReadError{f.line, "CALL of an unknown procedure '" + f.name + "'"};
                continue;
            }
            const auto found = labels_.find(label_key(f.scope, f.name));
            if (found == labels_.end()) throw ReadError{f.line, "the label '" + f.name + "' is not there"};
            s.slot = found->second;
        }
        for (std::size_t i = 0; i < uses_.size(); ++i) {
            for (const std::string& name : uses_[i].first) {
                std::uint32_t block = none;
                for (std::uint32_t d = 0; d < p_.data_blocks.size(); ++d)
                    if (p_.data_blocks[d].name == name) block = d;
                if (block != none) p_.procedures[i].uses_data.push_back(block);
                else if (procedure_index(name) == none)
                    throw ReadError{uses_[i].second, "USES names '" + name + "', no procedure or DATA block"};
            }
        }
        for (std::size_t i = 0; i < p_.actions.size(); ++i)
            for (const ActionProcedure& proc : p_.actions[i].procedures)
                if (procedure_index(proc.name) == none)
                    throw ReadError{action_lines_[i], "the action '" + p_.actions[i].name +
                                                          "' names an unknown procedure '" + proc.name + "'"};
    }

public:
    std::vector<Ref> int_operands_;

private:
    const Limits& limits_;
    Program& p_;
    std::string clean_;
    std::vector<RawStatement> raw_;
    std::vector<std::uint32_t> depth_;
    std::uint32_t nesting_ = 0;
    std::uint64_t literal_bytes_ = 0;
    std::uint32_t proc_ = none;
    std::uint32_t data_ = none;
    std::uint32_t last_line_ = 0;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> open_loops_;  // FORs by variable
    std::unordered_map<std::string, std::uint32_t> labels_;
    std::vector<Fixup> fixups_;
    std::vector<std::pair<std::vector<std::string>, std::uint32_t>> uses_;
    std::vector<std::uint32_t> action_lines_;
};

}  // namespace

bool read_program(std::string_view text, const Limits& limits, Program& program, Diagnostic& error) {
    program = Program{};
    try {
        Reader reader(limits, program);
        reader.read(text);
        program.int_operands = std::move(reader.int_operands_);
        return true;
    } catch (const ReadError& e) {
        error = {e.line, e.text};
    } catch (const std::bad_alloc&) {
        error = {0, "not enough memory to read the file"};
    }
    program = Program{};
    return false;
}

}  // namespace tapsmith::stapl
