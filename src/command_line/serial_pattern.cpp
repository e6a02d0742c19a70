// SerialPattern: a pattern read into a tree, the tree written out as steps, the steps run as a
// set of states advanced one character at a time.
#include "command_line/serial_pattern.hpp"

#include <cstdint>

namespace tapsmith::cli {

namespace {

constexpr std::size_t max_pattern_length = 1024;
constexpr int max_depth = 32;
constexpr int max_count = 255;
constexpr std::size_t max_steps = 8192;

using Set = std::bitset<256>;

struct Node {
    enum class Kind { Set, Sequence, Either, Repeat, Begin, End };
    Kind kind = Kind::Sequence;
    Set set;
    std::vector<int> parts;  // Sequence, Either: the parts; Repeat: the one repeated
    int min = 0;
    int max = -1;  // Repeat: -1 without bound
};

Set range(unsigned char from, unsigned char to) {
    Set s;
    for (unsigned c = from; c <= to; ++c) s.set(c);
    return s;
}

Set digits() { return range('0', '9'); }
Set word() { return range('0', '9') | range('a', 'z') | range('A', 'Z') | range('_', '_'); }
Set spaces() { return range('\t', '\r') | range(' ', ' '); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

// Reads a pattern into nodes and writes them out as steps.
class PatternCompiler {
public:
    PatternCompiler(std::string_view text, std::string& why) : text_(text), why_(why) {}

    std::optional<SerialPattern> compile() {
        if (text_.size() > max_pattern_length) return refuse("longer than 1024 characters");
        const auto root = either(0);
        if (!root) return std::nullopt;
        if (at_end() == false) return refuse(peek() == ')' ? "a ')' without its '('" : "unexpected character");
        emit(*root);
        if (!why_.empty()) return std::nullopt;
        pattern_.steps_.push_back({});
        return std::move(pattern_);
    }

private:
    using Kind = Node::Kind;
    using StepKind = SerialPattern::Step::Kind;

    std::string_view text_;
    std::string& why_;
    std::size_t at_ = 0;
    std::vector<Node> nodes_;
    SerialPattern pattern_;

    std::nullopt_t refuse(const std::string& what) {
        if (why_.empty()) why_ = what + " (at character " + std::to_string(at_ + 1) + ")";
        return std::nullopt;
    }
    bool at_end() const { return at_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[at_]; }

    int add(Node node) {
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size() - 1);
    }
    int add_set(const Set& set) {
        Node n;
        n.kind = Kind::Set;
        n.set = set;
        return add(std::move(n));
    }

    std::optional<int> either(int depth) {
        if (depth > max_depth) return refuse("groups nested deeper than 32");
        Node n;
        n.kind = Kind::Either;
        for (;;) {
            const auto part = sequence(depth);
            if (!part) return std::nullopt;
            n.parts.push_back(*part);
            if (peek() != '|') break;
            ++at_;
        }
        if (n.parts.size() == 1) return n.parts[0];
        return add(std::move(n));
    }

    std::optional<int> sequence(int depth) {
        Node n;
        n.kind = Kind::Sequence;
        while (!at_end() && peek() != '|' && peek() != ')') {
            auto part = atom(depth);
            if (!part) return std::nullopt;
            part = repeats(*part);
            if (!part) return std::nullopt;
            n.parts.push_back(*part);
        }
        return add(std::move(n));
    }

    // The quantifier after an atom, if any.
    std::optional<int> repeats(int part) {
        int min = 0, max = -1;
        const char c = peek();
        if (c == '*') {
            ++at_;
        } else if (c == '+') {
            min = 1;
            ++at_;
        } else if (c == '?') {
            max = 1;
            ++at_;
        } else if (c == '{') {
            ++at_;
            const auto low = count();
            if (!low) return std::nullopt;
            min = max = *low;
            if (peek() == ',') {
                ++at_;
                max = -1;
                if (peek() != '}') {
                    const auto high = count();
                    if (!high) return std::nullopt;
                    max = *high;
                }
            }
            if (peek() != '}') return refuse("a count {m,n} without its '}'");
            ++at_;
            if (max >= 0 && max < min) return refuse("a count {m,n} with n below m");
        } else {
            return part;
        }
        if (peek() == '?') ++at_;  // lazy: the same whole match
        const char next = peek();
        if (next == '*' || next == '+' || next == '?' || next == '{') return refuse("nothing to repeat");
        Node n;
        n.kind = Kind::Repeat;
        n.parts = {part};
        n.min = min;
        n.max = max;
        return add(std::move(n));
    }

    std::optional<int> count() {
        int value = 0;
        std::size_t digits_read = 0;
        while (peek() >= '0' && peek() <= '9') {
            value = value * 10 + (peek() - '0');
            ++at_;
            if (++digits_read > 3 || value > max_count) return refuse("a count above 255");
        }
        if (digits_read == 0) return refuse("a count {m,n} without its number");
        return value;
    }

    std::optional<int> atom(int depth) {
        const char c = peek();
        ++at_;
        switch (c) {
        case '(': {
            if (peek() == '?') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == ':') at_ += 2;
                else return refuse("look-arounds are not taken");
            }
            const auto inner = either(depth + 1);
            if (!inner) return std::nullopt;
            if (peek() != ')') return refuse("a '(' without its ')'");
            ++at_;
            return inner;
        }
        case '[': return bracket();
        case '.': return add_set(~(range('\n', '\n') | range('\r', '\r')));
        case '^':
        case '$': {
            Node n;
            n.kind = c == '^' ? Kind::Begin : Kind::End;
            return add(std::move(n));
        }
        case '\\': {
            const auto set = escape(false);
            if (!set) return std::nullopt;
            return add_set(*set);
        }
        case '*':
        case '+':
        case '?':
        case '{': --at_; return refuse("nothing to repeat");
        default: return add_set(range(static_cast<unsigned char>(c), static_cast<unsigned char>(c)));
        }
    }

    // After a backslash: the characters it stands for. `in_class`: \b is a backspace there.
    std::optional<Set> escape(bool in_class) {
        if (at_end()) return refuse("a '\\' at the end");
        const char c = text_[at_++];
        switch (c) {
        case 'd': return digits();
        case 'D': return ~digits();
        case 'w': return word();
        case 'W': return ~word();
        case 's': return spaces();
        case 'S': return ~spaces();
        case 't': return range('\t', '\t');
        case 'n': return range('\n', '\n');
        case 'r': return range('\r', '\r');
        case 'f': return range('\f', '\f');
        case 'v': return range('\v', '\v');
        case 'x': {
            if (at_ + 1 >= text_.size() || !is_hex(text_[at_]) || !is_hex(text_[at_ + 1]))
                return refuse("\\x without two hexadecimal digits");
            const auto v = static_cast<unsigned char>(hex_value(text_[at_]) * 16 + hex_value(text_[at_ + 1]));
            at_ += 2;
            return range(v, v);
        }
        case 'b':
            if (in_class) return range('\b', '\b');
            --at_;
            return refuse("word boundaries are not taken");
        default: break;
        }
        const bool letter_or_digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter_or_digit) {
            --at_;
            return refuse(std::string("the escape \\") + c + " is not taken");
        }
        return range(static_cast<unsigned char>(c), static_cast<unsigned char>(c));
    }

    // One member of a class: a character (a set of one) or a class escape.
    std::optional<Set> class_member(bool& single, unsigned char& value) {
        const char c = text_[at_++];
        single = true;
        if (c != '\\') {
            value = static_cast<unsigned char>(c);
            return range(value, value);
        }
        const auto set = escape(true);
        if (!set) return std::nullopt;
        single = set->count() == 1;
        if (single)
            for (unsigned k = 0; k < 256; ++k)
                if (set->test(k)) value = static_cast<unsigned char>(k);
        return set;
    }

    std::optional<int> bracket() {
        bool negated = false;
        if (peek() == '^') {
            negated = true;
            ++at_;
        }
        Set set;
        while (!at_end() && peek() != ']') {
            bool single = false;
            unsigned char low = 0;
            const auto first = class_member(single, low);
            if (!first) return std::nullopt;
            if (peek() == '-' && at_ + 1 < text_.size() && text_[at_ + 1] != ']') {
                ++at_;
                bool high_single = false;
                unsigned char high = 0;
                if (!class_member(high_single, high)) return std::nullopt;
                if (!single || !high_single) return refuse("a range with a class at one end");
                if (high < low) return refuse("a range out of order");
                set |= range(low, high);
            } else {
                set |= *first;
            }
        }
        if (at_end()) return refuse("a '[' without its ']'");
        ++at_;
        return add_set(negated ? ~set : set);
    }

    // Writes the steps of node `k`.
    void emit(int k) {
        if (!why_.empty()) return;
        if (pattern_.steps_.size() > max_steps) {
            why_ = "the pattern expands to more than 8192 steps";
            return;
        }
        const Node& n = nodes_[static_cast<std::size_t>(k)];
        auto& steps = pattern_.steps_;
        switch (n.kind) {
        case Kind::Set:
            pattern_.sets_.push_back(n.set);
            steps.push_back({StepKind::Set, 0, 0, static_cast<int>(pattern_.sets_.size() - 1)});
            return;
        case Kind::Begin: steps.push_back({StepKind::Begin, 0, 0, -1}); return;
        case Kind::End: steps.push_back({StepKind::End, 0, 0, -1}); return;
        case Kind::Sequence:
            for (int part : n.parts) emit(part);
            return;
        case Kind::Either: {
            std::vector<std::size_t> jumps;
            for (std::size_t p = 0; p < n.parts.size(); ++p) {
                std::size_t split = 0;
                const bool last = p + 1 == n.parts.size();
                if (!last) {
                    split = steps.size();
                    steps.push_back({StepKind::Split, static_cast<int>(split + 1), 0, -1});
                }
                emit(n.parts[p]);
                if (!why_.empty()) return;
                if (!last) {
                    jumps.push_back(steps.size());
                    steps.push_back({StepKind::Jump, 0, 0, -1});
                    steps[split].other = static_cast<int>(steps.size());
                }
            }
            for (std::size_t j : jumps) steps[j].to = static_cast<int>(steps.size());
            return;
        }
        case Kind::Repeat: {
            const int part = n.parts[0];
            for (int i = 0; i < n.min && why_.empty(); ++i) emit(part);
            if (n.max < 0) {
                const std::size_t split = steps.size();
                steps.push_back({StepKind::Split, static_cast<int>(split + 1), 0, -1});
                emit(part);
                if (!why_.empty()) return;
                steps.push_back({StepKind::Jump, static_cast<int>(split), 0, -1});
                steps[split].other = static_cast<int>(steps.size());
                return;
            }
            std::vector<std::size_t> splits;
            for (int i = n.min; i < n.max && why_.empty(); ++i) {
                splits.push_back(steps.size());
                steps.push_back({StepKind::Split, static_cast<int>(steps.size() + 1), 0, -1});
                emit(part);
            }
            if (!why_.empty()) return;
            for (std::size_t s : splits) steps[s].other = static_cast<int>(steps.size());
            return;
        }
        }
    }
};

std::optional<SerialPattern> SerialPattern::compile(std::string_view pattern, std::string& why) {
    why.clear();
    return PatternCompiler(pattern, why).compile();
}

bool SerialPattern::matches(std::string_view text) const {
    // The states reached before each character; a state is a step that consumes one (Set) or the
    // final Match. Each step enters a list at most once per position: no path is followed twice.
    const std::size_t n = steps_.size();
    std::vector<int> current, next, pending;
    std::vector<std::size_t> seen(n, SIZE_MAX);
    current.reserve(n);
    next.reserve(n);
    pending.reserve(n);
    std::size_t mark = 0;
    const auto follow = [&](int from, std::size_t position, std::vector<int>& into) {
        pending.push_back(from);
        while (!pending.empty()) {
            const int k = pending.back();
            pending.pop_back();
            const auto ku = static_cast<std::size_t>(k);
            if (seen[ku] == mark) continue;
            seen[ku] = mark;
            const Step& s = steps_[ku];
            switch (s.kind) {
            case Step::Kind::Set:
            case Step::Kind::Match: into.push_back(k); break;
            case Step::Kind::Jump: pending.push_back(s.to); break;
            case Step::Kind::Split:
                pending.push_back(s.other);
                pending.push_back(s.to);
                break;
            case Step::Kind::Begin:
                if (position == 0) pending.push_back(k + 1);
                break;
            case Step::Kind::End:
                if (position == text.size()) pending.push_back(k + 1);
                break;
            }
        }
    };
    follow(0, 0, current);
    for (std::size_t i = 0; i < text.size() && !current.empty(); ++i) {
        ++mark;
        next.clear();
        const auto c = static_cast<unsigned char>(text[i]);
        for (int k : current) {
            const Step& s = steps_[static_cast<std::size_t>(k)];
            if (s.kind == Step::Kind::Set && sets_[static_cast<std::size_t>(s.set)].test(c)) follow(k + 1, i + 1, next);
        }
        current.swap(next);
    }
    for (int k : current)
        if (steps_[static_cast<std::size_t>(k)].kind == Step::Kind::Match) return true;
    return false;
}

}  // namespace tapsmith::cli
