// JsonValue: a strict JSON reader for tests, so that a record is checked as any JSON reader
// would take it (whole text, nothing after it) and its members can be looked at.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::testing {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's value, or a number as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool is_null() const { return kind == Kind::Null; }
    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue missing;
        const auto it = members.find(key);
        return it == members.end() ? missing : it->second;
    }
    bool has(const std::string& key) const { return members.count(key) != 0; }
    std::int64_t number() const { return text.empty() ? -1 : std::stoll(text); }
};

namespace json_detail {

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}
    bool value(JsonValue& out, int depth = 0) {
        blanks();
        if (depth > 64 || i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        if (word("true")) return out.kind = JsonValue::Kind::Bool, out.boolean = true, true;
        if (word("false")) return out.kind = JsonValue::Kind::Bool, true;
        if (word("null")) return out.kind = JsonValue::Kind::Null, true;
        return number(out);
    }
    bool at_end() {
        blanks();
        return i_ == s_.size();
    }

private:
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool number(JsonValue& out) {
        const std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        const auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ > from;
        };
        if (i_ < s_.size() && s_[i_] == '0') ++i_;
        else if (!digits()) return false;
        if (i_ < s_.size() && s_[i_] == '.' && (++i_, !digits())) return false;
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return false;
        }
        out.kind = JsonValue::Kind::Number;
        out.text = std::string(s_.substr(start, i_ - start));
        return true;
    }
    bool string(std::string& out) {
        ++i_;
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
            case '"':
            case '\\':
            case '/': out += e; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (i_ + 4 > s_.size()) return false;
                const unsigned code = static_cast<unsigned>(std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16));
                i_ += 4;
                if (code < 0x80) out += static_cast<char>(code);
                else if (code < 0x800)
                    out += static_cast<char>(0xC0 | (code >> 6)), out += static_cast<char>(0x80 | (code & 0x3F));
                else
                    out += static_cast<char>(0xE0 | (code >> 12)),
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                        out += static_cast<char>(0x80 | (code & 0x3F));
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    bool array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Array;
        ++i_;
        blanks();
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
        for (;;) {
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ']') return ++i_, true;
            if (s_[i_++] != ',') return false;
        }
    }
    bool object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Object;
        ++i_;
        blanks();
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
        for (;;) {
            blanks();
            std::string key;
            if (i_ >= s_.size() || s_[i_] != '"' || !string(key)) return false;
            blanks();
            if (i_ >= s_.size() || s_[i_++] != ':') return false;
            if (out.members.count(key) != 0) return false;  // a record never repeats a member
            if (!value(out.members[key], depth + 1)) return false;
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == '}') return ++i_, true;
            if (s_[i_++] != ',') return false;
        }
    }
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace json_detail

// The JSON value that `text` is as a whole; nothing when it is not JSON.
inline std::optional<JsonValue> parse_json(std::string_view text) {
    json_detail::Reader reader(text);
    JsonValue v;
    if (!reader.value(v) || !reader.at_end()) return std::nullopt;
    return v;
}

}  // namespace tapsmith::testing
