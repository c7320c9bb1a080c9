/*
 * Exercises the text reader for JSON. parse_json_text turns text into a value or an error ending
 * in a line and column. read_json_text hands a JsonTextReader to a callback that reads straight
 * into a C++ object. The tests cover syntax errors and their positions, how accepted values come
 * out when written back, the nesting limit, record fields by presence, and unsigned reads with a
 * top value.
 */
#include "lib/json_text.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quarn {
namespace {

struct Row {
    std::string text;
    std::string expected;  // the value as compact JSON, or the positioned error
};

// Either outcome becomes one string, so a table row can hold a compact value or an error.
std::string value_or_error(std::string_view text) {
    auto r = parse_json_text(text);
    return r ? to_json_text(*r) : r.error().text;
}

// Lines count from 1, and the column is the number of bytes read on that line when the error was
// found. In [1,] the closing bracket is byte 4, so the error is at column 4.
TEST(JsonText, SyntaxProblemsAreToldWithTheirPosition) {
    const Row rows[] = {
        // Nothing, or only blanks: the column counts what was passed.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\n\n", "EOF while parsing a value at line 3 column 0"},
        // Literals.
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"x", "expected value at line 1 column 1"},
        // Lists and objects.
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
        // Strings: the column stands after the offending byte.
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"tab\there\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\u00\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u00zz\"", "invalid escape at line 1 column 7"},
        {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 4"},
        // Numbers.
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        // After the value only blanks.
        {"[1]x", "trailing characters at line 1 column 4"},
        {"{} {}", "trailing characters at line 1 column 4"},
    };
    for (const auto& row : rows) EXPECT_EQ(value_or_error(row.text), row.expected) << row.text;
}

// Written back, keys come out sorted and blanks are dropped. -0 turns into the float -0.0, and a
// number too small for a double reads as 0.0, while both ends of the 64-bit integer ranges stay
// integers.
TEST(JsonText, ReadsWellFormedValues) {
    const Row rows[] = {
        {" [1, -2, 1.5, true, null] \r\n\t", "[1,-2,1.5,true,null]"},
        {R"({"b":1,"a":{"c":[]}})", R"({"a":{"c":[]},"b":1})"},
        {R"({"a":1,"a":2})", R"({"a":2})"},  // a repeated key keeps its last value
        {R"("\u00e9\ud83d\ude00\n\"\/")", "\"\xC3\xA9\xF0\x9F\x98\x80\\n\\\"/\""},
        {"-0", "-0.0"},
        {"1e-400", "0.0"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
    };
    for (const auto& row : rows) EXPECT_EQ(value_or_error(row.text), row.expected) << row.text;
}

// kJsonDepthLimit brackets parse and one more fails at column 129, the byte of that extra bracket,
// which puts the limit at 128.
TEST(JsonText, NestingStopsAtTheLimit) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json_text(nested(kJsonDepthLimit)));
    EXPECT_EQ(value_or_error(nested(kJsonDepthLimit + 1)), "recursion limit exceeded at line 1 column 129");
    // A skipped value is held to the same limit.
    const std::string text = "{\"x\":" + nested(kJsonDepthLimit) + "}";  // the reader only looks at it
    // The object around the array adds a level, so skipping the inner value already goes one past
    // the limit.
    JsonTextReader reader(text);
    EXPECT_FALSE(reader.skip_value());
}

// A record with each kind of presence, read straight from text.
struct Sample {
    std::string name;
    std::optional<std::string> note;
    std::optional<std::string> tag;
};

// As the rows below show, name must be given. note may be left out of an object but not out of a
// list. tag may also be left off the end of a list.
constexpr JsonField kSampleFields[] = {
    {"name", FieldPresence::required}, {"note", FieldPresence::optional}, {"tag", FieldPresence::trailing}};
// The first text names the type in type errors, and the second stands in length errors.
constexpr JsonRecordShape kSample{"struct Sample", "struct Sample with 3 elements", kSampleFields};

std::string read_sample(std::string_view text) {
    auto r = read_json_text<Sample>(text, [](JsonTextReader& reader, Sample& s) {
        // read_record calls back with the index of each known field, in kSampleFields order. Index
        // 0 reads name, and 1 or 2 pick note or tag.
        return reader.read_record(kSample, [&](std::size_t field) {
            if (field == 0) return reader.read_string(s.name);
            auto& target = field == 1 ? s.note : s.tag;
            // The optional is filled only inside the callback, so a null leaves it empty and it
            // prints as -.
            return reader.read_optional([&] { return reader.read_string(target.emplace()); });
        });
    });
    if (!r) return r.error().text;
    return r->name + "|" + r->note.value_or("-") + "|" + r->tag.value_or("-");
}

// Keys may come in any order, and unknown keys are skipped with their whole nested value; Name
// counts as unknown, since keys are case-sensitive. A missing field is told once the closing brace
// is read. A repeated key is told right after the key, column 30 for the second note, even when
// its first value was null.
TEST(JsonText, RecordsFollowTheirFieldRules) {
    const Row rows[] = {
        {R"({"name":"a","note":"n","tag":"t"})", "a|n|t"},
        {R"({"tag":"t","name":"a"})", "a|-|t"},
        {R"({"name":"a","note":null,"Name":1,"extra":{"deep":[1,{"x":null}]}})", "a|-|-"},
        {R"(["a","n","t"])", "a|n|t"},
        {R"(["a",null])", "a|-|-"},
        // Told after the record's closing bracket.
        {R"({"note":"n"})", "missing field `name` at line 1 column 12"},
        {R"(["a"])", "invalid length 1, expected struct Sample with 3 elements at line 1 column 5"},
        // Told after the repeated key, even when the first value was null.
        {R"({"name":"a","note":null,"note":"n"})", "duplicate field `note` at line 1 column 30"},
        {R"({"name":"a","name":"a"})", "duplicate field `name` at line 1 column 18"},
        // A wrong value: after a scalar, at the bracket of a list or object.
        {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({"name":{"x":1}})", "invalid type: map, expected a string at line 1 column 8"},
        {R"("a")", R"(invalid type: string "a", expected struct Sample at line 1 column 3)"},
        {"true", "invalid type: boolean `true`, expected struct Sample at line 1 column 4"},
        {"1.5", "invalid type: floating point `1.5`, expected struct Sample at line 1 column 3"},
        // More values than fields.
        {R"(["a","n","t","x"])", "trailing characters at line 1 column 14"},
        {R"(["a","n","t",])", "trailing comma at line 1 column 14"},
        // A skipped value must still be well-formed.
        {R"({"name":"a","x":[1,]})", "trailing comma at line 1 column 20"},
        {R"({"name":"a"} 1)", "trailing characters at line 1 column 14"},
    };
    for (const auto& row : rows) EXPECT_EQ(read_sample(row.text), row.expected) << row.text;
}

// read_unsigned takes the largest accepted value and the type name used in messages. The column
// stands after the number, so " -1" reports column 3, past its leading blank.
TEST(JsonText, UnsignedReadsTellTypeAndRangeApart) {
    auto read = [](std::string_view text) -> std::string {
        auto r = read_json_text<std::uint64_t>(
            text, [](JsonTextReader& reader, std::uint64_t& n) { return reader.read_unsigned(n, 255, "u8"); });
        return r ? std::to_string(*r) : r.error().text;
    };
    EXPECT_EQ(read("255"), "255");
    EXPECT_EQ(read("256"), "invalid value: integer `256`, expected u8 at line 1 column 3");
    EXPECT_EQ(read(" -1"), "invalid value: integer `-1`, expected u8 at line 1 column 3");
    EXPECT_EQ(read("1.0"), "invalid type: floating point `1.0`, expected u8 at line 1 column 3");
    EXPECT_EQ(read("\"1\""), "invalid type: string \"1\", expected u8 at line 1 column 3");
}

}  // namespace
}  // namespace quarn
