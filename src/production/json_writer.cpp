// JsonWriter: commas, escapes and numbers.
#include "production/json_writer.hpp"

#include <cassert>
#include <cmath>
#include <cstdio>

namespace tapsmith::run {

namespace {

// The length of the UTF-8 sequence that starts at `s[i]`, or 0 when the bytes there are none
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u;
    else return 0;
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    return length;
}

void append_escaped(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = utf8_sequence(s, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(s.substr(i, length));
            i += length;
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) text_ += ',';
        first_.back() = false;
    }
}

void JsonWriter::begin_object() {
    before_value();
    text_ += '{';
    first_.push_back(true);
}

void JsonWriter::end_object() {
    assert(!first_.empty() && !after_key_);
    first_.pop_back();
    text_ += '}';
}

void JsonWriter::begin_array() {
    before_value();
    text_ += '[';
    first_.push_back(true);
}

void JsonWriter::end_array() {
    assert(!first_.empty() && !after_key_);
    first_.pop_back();
    text_ += ']';
}

void JsonWriter::key(std::string_view name) {
    assert(!after_key_);
    before_value();
    append_escaped(text_, name);
    text_ += ':';
    after_key_ = true;
}

void JsonWriter::value(std::string_view text) {
    before_value();
    append_escaped(text_, text);
}

void JsonWriter::value(bool on) {
    before_value();
    text_ += on ? "true" : "false";
}

void JsonWriter::value(std::int64_t number) {
    before_value();
    text_ += std::to_string(number);
}

void JsonWriter::value(std::uint64_t number) {
    before_value();
    text_ += std::to_string(number);
}

void JsonWriter::seconds(double value) {
    before_value();
    // JSON has no NaN or infinity; a duration that is neither is never negative either.
    if (!std::isfinite(value) || value < 0) value = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    text_ += text;
}

void JsonWriter::null() {
    before_value();
    text_ += "null";
}

void JsonWriter::raw(std::string_view json) {
    before_value();
    text_ += json;
}

}  // namespace tapsmith::run
