// The JSON writer: commas and nesting, escapes that keep any bytes valid JSON and UTF-8.
#include <gtest/gtest.h>

#include "production/json_writer.hpp"

namespace tapsmith::run {
namespace {

TEST(JsonWriter, nests_objects_and_arrays_with_commas_only_between_values) {
    JsonWriter json;
    json.begin_object();
    json.member("a", 1);
    json.key("b");
    json.begin_array();
    json.begin_array();
    json.value(std::uint64_t{0});
    json.value(std::uint64_t{18446744073709551615ull});
    json.end_array();
    json.begin_object();
    json.end_object();
    json.null();
    json.end_array();
    json.member("c", false);
    json.key("d");
    json.raw("{\"x\":[]}");
    json.key("e");
    json.seconds(1.2345);
    json.member("f", std::int64_t{-7});
    json.end_object();
    EXPECT_EQ(json.text(), R"({"a":1,"b":[[0,18446744073709551615],{},null],"c":false,"d":{"x":[]},"e":1.234,"f":-7})");
}

TEST(JsonString, escapes_quotes_controls_and_bytes_that_are_not_utf8) {
    struct Case {
        std::string text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"\\", R"("say \"hi\"\\")"},
        {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
        {std::string("nul\0x\x01\x1f", 7), R"("nul\u0000x\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        // two, three and four byte sequences pass as they are
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        // a stray continuation byte, a lead byte cut short, an overlong "/", a surrogate, beyond U+10FFFF
        {"a\x80z", R"("a\ufffdz")"},
        {"\xe2\x82", R"("\ufffd\ufffd")"},
        {"\xc0\xaf", R"("\ufffd\ufffd")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
        {"\xff", R"("\ufffd")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(json_string(c.text), c.json);
    }
}

TEST(JsonWriter, a_number_of_seconds_is_never_negative_or_nan) {
    JsonWriter json;
    json.begin_array();
    json.seconds(-1);
    json.seconds(0.0 / 0.0);
    json.seconds(2);
    json.end_array();
    EXPECT_EQ(json.text(), "[0.000,0.000,2.000]");
}

}  // namespace
}  // namespace tapsmith::run
