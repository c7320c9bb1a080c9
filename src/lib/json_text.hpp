#pragma once
// A strict reader of JSON text given as bytes (a server's answer, a decoded payload, a file), reading straight
// into records the way the page and the peers expect them to be judged.
//
// The text is one JSON value in UTF-8, optionally followed by white space (space, tab, CR, LF) and nothing
// else, nested no deeper than the reader's limit (128 by default). The first problem ends the reading and is
// told as "MESSAGE at line L column C": lines count from 1, the column counts bytes within the line and is 0
// before its first byte.
//
// Syntax messages: "EOF while parsing a list", "EOF while parsing an object", "EOF while parsing a string",
// "EOF while parsing a value", "expected `:`", "expected `,` or `]`", "expected `,` or `}`", "expected ident",
// "expected value", "invalid escape", "invalid number", "number out of range", "invalid unicode code point",
// "control character (\u0000-\u001F) found while parsing a string", "key must be a string",
// "lone leading surrogate in hex escape", "unexpected end of hex escape", "trailing comma",
// "trailing characters", "recursion limit exceeded".
//
// Value messages come from json_read.hpp: "invalid type: integer `5`, expected a string" (told after the
// offending scalar, or at the opening bracket of an offending list or object), "missing field `url`" and
// "invalid length 1, expected struct X with 2 elements" (told after the record's closing bracket),
// "duplicate field `url`" (told after the repeated key).
//
// Records: keys are matched exactly after escapes are decoded; keys a record does not list are skipped with
// their value, which must still be well-formed; a listed key given twice is an error even when its first
// value was null. A record may also be given as an array of its field values in declared order.
//
//   JsonField fields[] = {{"url", FieldPresence::required}, {"metadata", FieldPresence::trailing}};
//   const JsonRecordShape shape{"struct TextureEntry", "struct TextureEntry with 2 elements", fields};
//   reader.read_record(shape, [&](std::size_t field) {
//       if (field == 0) return reader.read_string(entry.url);
//       return reader.read_optional([&] { return read_metadata(reader, entry.metadata.emplace()); });
//   });

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

struct JsonTextError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    std::string text() const;  // "{} at line {} column {}"
};

enum class FieldPresence {
    required,  // a missing key is "missing field `{}`"; the array form must hold it
    optional,  // a missing key means absent; the array form must still hold it (null for absent)
    trailing,  // a missing key means absent, and so does an array form that stops before it
};

struct JsonField {
    std::string_view key;
    FieldPresence presence;
};

struct JsonRecordShape {
    std::string_view expecting;        // "struct TextureEntry"
    std::string_view array_expecting;  // "struct TextureEntry with 2 elements"
    std::span<const JsonField> fields;
};

inline constexpr std::size_t kJsonDepthLimit = 128;

class JsonTextReader {
public:
    explicit JsonTextReader(std::string_view text, std::size_t depth_limit = kJsonDepthLimit);

    // Each read takes exactly one value and answers true, or answers false with error() telling the first
    // problem; once failed, every further read fails at once.
    bool read_string(std::string& out, std::string_view expecting = "a string");
    bool read_bool(bool& out, std::string_view expecting = "a boolean");
    // An integer from 0 to max; a negative or larger integer is an invalid value, anything else an invalid type.
    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expecting);
    // Any value (object keys in byte order; a repeated key keeps its last value).
    bool read_value(json& out);
    // A value the caller does not want: checked for form only.
    bool skip_value();

    // null is taken and means absent; anything else is read by read_present.
    bool read_optional(const std::function<bool()>& read_present);
    // A list; read_element reads one element each time it is called.
    bool read_list(const std::function<bool()>& read_element, std::string_view expecting = "a sequence");
    // A record as an object or as an array of its field values; read_field(index) reads the value of field
    // `index`, at most once per field. Fields it is not called for are missing (absent where allowed).
    bool read_record(const JsonRecordShape& shape, const std::function<bool(std::size_t)>& read_field);

    // After the document's value only white space may follow ("trailing characters").
    bool finish();

    bool failed() const { return failed_; }
    const JsonTextError& error() const { return error_; }

private:
    int peek() const;
    int peek_after_blanks();
    bool fail_at(std::size_t index, std::string message);
    bool fail_here(std::string message);   // at the current offset
    bool fail_peeked(std::string message); // counting the byte looked at
    bool fail_record(char closing, std::string message);
    bool enter();
    bool ident(std::string_view rest);
    bool number(bool negative, bool check_range, json* out);
    bool string_body(std::string* out);
    bool escape(std::string& out);
    bool hex4(std::uint16_t& out);
    bool invalid_type_here(std::string_view expecting);
    int next_element(bool& first);
    int next_key(bool& first, std::string& key);
    bool object_colon();
    bool value(json* out);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::size_t depth_limit_;
    bool failed_ = false;
    JsonTextError error_;
};

// Reads a whole text with `read` (one value from the reader into the target), then requires the end.
// The error is the positioned text.
template <typename T, typename Read>
Result<T> read_json_text(std::string_view text, Read&& read) {
    JsonTextReader reader(text);
    T value{};
    if (!read(reader, value) || !reader.finish()) return make_error(reader.error().text());
    return value;
}

// Any JSON value from a whole text.
Result<json> parse_json_text(std::string_view text);

}  // namespace quarn
