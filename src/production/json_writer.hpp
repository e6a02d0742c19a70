// JsonWriter: JSON text built member by member, for the records that other programs read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::run {

// Builds one JSON value into a string: objects and arrays are opened and closed in pairs, a
// member's key() comes before its value, and the commas are the writer's business. Strings are
// escaped so that the text is valid JSON and valid UTF-8 whatever bytes they hold (a byte that
// is no part of a UTF-8 sequence becomes U+FFFD). Compact: no blank or line end anywhere, so a
// record is one line of a JSON Lines file.
class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next member of the open object.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(bool on);
    void value(std::int64_t number);
    void value(std::uint64_t number);
    void value(int number) { value(static_cast<std::int64_t>(number)); }
    void value(unsigned number) { value(static_cast<std::uint64_t>(number)); }
    // A number of seconds with millisecond digits ("1.250").
    void seconds(double value);
    void null();
    // A value that is already JSON text (a record another writer made); put in as it stands.
    void raw(std::string_view json);

    // key(name) then value(v).
    template <typename T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    // The comma before a value that is not the first of its array or object.
    void before_value();

    std::string text_;
    std::vector<bool> first_;  // per open array or object: no value in it yet
    bool after_key_ = false;
};

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

}  // namespace tapsmith::run
