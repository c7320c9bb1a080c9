/*
 * Reads JSON text with one byte offset, pos_, either building json values, checking and dropping
 * them, or reading typed values (strings, booleans, bounded unsigned integers, lists, records)
 * straight from the bytes. Each error is recorded through fail_at, which keeps only the first one
 * with its line and column and sets failed_, so the public reads that check it return false at
 * once afterwards. Lists and objects pass through enter() and lower depth_ again at their closing
 * bracket. next_element and next_key hold the comma and trailing-comma rules shared by generic
 * values, read_list and read_record.
 */
#include "lib/json_text.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "platform/utf8.hpp"

namespace quarn {

namespace {

constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Decimal magnitude of a number text whose conversion fell outside double: above 0 it overflowed (an error),
// otherwise it underflowed (zero, as JSON readers commonly answer).
bool overflowed(std::string_view digits) {
    // magnitude is one more than the power of ten of the first nonzero digit: each integer digit
    // from the first nonzero one adds 1, each zero right after the point subtracts 1, and the
    // exponent is added. For example "12e400" gives 2 + 400 = 402 (overflow) and "0.001e-400"
    // gives -2 - 400 = -402 (underflow).
    long magnitude = 0;
    std::size_t i = 0;
    if (i < digits.size() && digits[i] == '-') ++i;
    bool seen_nonzero = false;
    for (; i < digits.size() && is_digit(digits[i]); ++i) {
        if (digits[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++magnitude;
    }
    if (i < digits.size() && digits[i] == '.') {
        for (++i; i < digits.size() && is_digit(digits[i]); ++i) {
            // Once a nonzero digit is found, later fraction digits no longer move the magnitude;
            // the loop after this one only skips them.
            if (seen_nonzero) break;
            if (digits[i] != '0') seen_nonzero = true;
            else --magnitude;
        }
        while (i < digits.size() && is_digit(digits[i])) ++i;
    }
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        ++i;
        bool negative = i < digits.size() && digits[i] == '-';
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) ++i;
        long exponent = 0;
        // The clamp keeps a long run of exponent digits from overflowing long while staying far
        // beyond any double's range.
        for (; i < digits.size() && is_digit(digits[i]); ++i) exponent = std::min(exponent * 10 + (digits[i] - '0'), 100000L);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

}  // namespace

std::string JsonTextError::text() const { return fmt::format("{} at line {} column {}", message, line, column); }

JsonTextReader::JsonTextReader(std::string_view text, std::size_t depth_limit)
    : text_(text), depth_limit_(depth_limit) {}

// Bytes come back as 0..255, so -1 can only mean the end of the text.
int JsonTextReader::peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

int JsonTextReader::peek_after_blanks() {
    while (pos_ < text_.size() && is_blank(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return peek();
}

bool JsonTextReader::fail_at(std::size_t index, std::string message) {
    // Only the first failure is kept; later calls leave error_ untouched and still return false,
    // so callers can write return fail_...() anywhere.
    if (failed_) return false;
    failed_ = true;
    // fail_peeked may point one past the end; the clamp keeps substr inside the text.
    index = std::min(index, text_.size());
    std::string_view before = text_.substr(0, index);
    auto last_break = before.rfind('\n');
    std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    std::size_t line = 1;
    for (std::size_t i = 0; i < line_start; ++i)
        if (text_[i] == '\n') ++line;
    error_ = JsonTextError{std::move(message), line, index - line_start};
    return false;
}

bool JsonTextReader::fail_here(std::string message) { return fail_at(pos_, std::move(message)); }
// The looked-at byte counts as taken, so the column lands just after the offending byte, matching
// positions reported after bytes that were consumed first.
bool JsonTextReader::fail_peeked(std::string message) { return fail_at(pos_ + 1, std::move(message)); }

// A record's own complaint is told where its reading stopped: past blanks and past its closing bracket when
// that is what follows.
bool JsonTextReader::fail_record(char closing, std::string message) {
    // Without a closing bracket next, only the blanks are passed and the error stands where the
    // record's reading stopped.
    if (peek_after_blanks() == closing) ++pos_;
    return fail_here(std::move(message));
}

bool JsonTextReader::enter() {
    // With the default limit of 128, the 129th nested '[' or '{' fails before it is taken; the
    // error counts the bracket.
    if (depth_ >= depth_limit_) return fail_peeked(kRecursionLimit);
    ++depth_;
    return true;
}

// rest is the word without the first letter, which the caller has already taken. Each byte is
// taken before it is compared, so "nul" at the end is an EOF error and "nulx" reports expected
// ident after the x.
bool JsonTextReader::ident(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= text_.size()) return fail_here(kEofValue);
        if (text_[pos_++] != expected) return fail_here(kExpectedIdent);
    }
    return true;
}

// After a leading '-' (already taken) or at the first digit. Integers that fit stay integers; -0, fractions,
// exponents and integers beyond 64 bits are floating point.
bool JsonTextReader::number(bool negative, bool check_range, json* out) {
    // start covers the '-' so that from_chars below sees the sign.
    std::size_t start = negative ? pos_ - 1 : pos_;
    if (pos_ >= text_.size()) return fail_here(kEofValue);
    int first = peek();
    ++pos_;
    if (!is_digit(first)) return fail_here(kInvalidNumber);
    bool fits = true;
    std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
    if (first == '0') {
        // "01" is rejected: after a leading zero only '.', an exponent or the end of the number
        // may come.
        if (is_digit(peek())) return fail_peeked(kInvalidNumber);
    } else {
        while (is_digit(peek())) {
            auto digit = static_cast<std::uint64_t>(peek() - '0');
            // significand * 10 + digit exceeds UINT64_MAX exactly when significand > (UINT64_MAX -
            // digit) / 10; 18446744073709551615 still fits, 18446744073709551616 does not, and
            // later digits are still consumed while the number becomes a double.
            if (fits && significand > (UINT64_MAX - digit) / 10) fits = false;
            if (fits) significand = significand * 10 + digit;
            ++pos_;
        }
    }
    bool is_float = !fits;
    if (peek() == '.') {
        is_float = true;
        ++pos_;
        // "1." at the end of the text is an EOF error, "1.x" an invalid number.
        if (!is_digit(peek())) return fail_peeked(peek() < 0 ? kEofValue : kInvalidNumber);
        while (is_digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
        is_float = true;
        ++pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        if (pos_ >= text_.size()) return fail_here(kEofValue);
        int c = peek();
        ++pos_;
        if (!is_digit(c)) return fail_here(kInvalidNumber);
        while (is_digit(peek())) ++pos_;
    }
    if (!is_float && negative && significand == 0) is_float = true;  // -0 is a floating point zero
    if (!is_float) {
        if (!negative) {
            if (out) *out = significand;
        } else if (significand <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            if (out) *out = static_cast<std::int64_t>(0 - significand);
        } else {
            // Negative integers below INT64_MIN that still fit 64 bits become doubles.
            if (out) *out = -static_cast<double>(significand);
        }
        return true;
    }
    // digits is the whole literal, sign and exponent included, already checked against the grammar
    // above.
    std::string_view digits = text_.substr(start, pos_ - start);
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports out of range both for values too large and too small; overflowed tells
    // the two apart. value() passes check_range false only when nothing is stored, so an
    // overflowing skipped number passes.
    if (ec == std::errc::result_out_of_range) {
        if (overflowed(digits)) {
            if (check_range) return fail_here(kNumberOutOfRange);
        } else {
            value = negative ? -0.0 : 0.0;
        }
    }
    if (out) *out = value;
    return true;
}

bool JsonTextReader::hex4(std::uint16_t& out) {
    // With fewer than four bytes left, the offset moves to the end and the error is an EOF in a
    // string.
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        return fail_here(kEofString);
    }
    out = 0;
    bool ok = true;
    // All four bytes are taken before judging, so a bad digit is reported after the whole group.
    for (int i = 0; i < 4; ++i) {
        int c = static_cast<unsigned char>(text_[pos_ + i]);
        int v = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) ok = false;
        out = static_cast<std::uint16_t>((out << 4) | (v < 0 ? 0 : v));
    }
    pos_ += 4;
    return ok ? true : fail_here(kInvalidEscape);
}

// After the backslash.
bool JsonTextReader::escape(std::string& out) {
    if (pos_ >= text_.size()) return fail_here(kEofString);
    char c = text_[pos_++];
    switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return fail_here(kInvalidEscape);
    }
    std::uint16_t unit = 0;
    if (!hex4(unit)) return false;
    // A trailing surrogate (DC00 to DFFF) with no leading one before it is rejected.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_here(kLoneSurrogate);
    if (unit < 0xD800 || unit > 0xDBFF) {
        append_utf8(out, unit);
        return true;
    }
    // A leading surrogate must be followed at once by an escaped trailing one.
    for (char expected : {'\\', 'u'}) {
        if (pos_ >= text_.size()) return fail_here(kEofString);
        if (text_[pos_++] != expected) return fail_here(kEndOfHexEscape);
    }
    std::uint16_t trailing = 0;
    if (!hex4(trailing)) return false;
    if (trailing < 0xDC00 || trailing > 0xDFFF) return fail_here(kLoneSurrogate);
    append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit - 0xD800) << 10) | (trailing - 0xDC00u)));
    return true;
}

// After the opening quote. Skipped strings (out == nullptr) are checked just as strictly.
bool JsonTextReader::string_body(std::string* out) {
    // When skipping, the text is still decoded into scratch, so the UTF-8 check also applies to
    // skipped strings.
    std::string scratch;
    std::string& text = out ? *out : scratch;
    text.clear();
    for (;;) {
        // Plain runs are copied with one append. The scan stops at a quote, a backslash or a raw
        // byte below 0x20; bytes from 0x80 up pass here and are checked at the end.
        std::size_t run = pos_;
        while (pos_ < text_.size()) {
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++pos_;
        }
        text.append(text_.substr(run, pos_ - run));
        if (pos_ >= text_.size()) return fail_here(kEofString);
        char c = text_[pos_++];
        if (c == '"') break;
        if (c != '\\') return fail_here(kControlCharacter);
        if (!escape(text)) return false;
    }
    // Checked on the decoded text after the closing quote, so raw bytes and escaped code points
    // are both covered and the error stands after the quote.
    if (!is_valid_utf8(text)) return fail_here(kInvalidCodePoint);
    return true;
}

// At a value's first byte (blanks already passed): the found value is read whole for the message, except an
// opening bracket, which is told where it stands.
bool JsonTextReader::invalid_type_here(std::string_view expecting) {
    // found stays null for "null". Brackets are not taken, so for a list or object the error
    // stands at the bracket's own offset.
    json found;
    switch (peek()) {
        case 'n': ++pos_; if (!ident("ull")) return false; break;
        case 't': ++pos_; if (!ident("rue")) return false; found = true; break;
        case 'f': ++pos_; if (!ident("alse")) return false; found = false; break;
        case '-': ++pos_; if (!number(true, true, &found)) return false; break;
        case '"': {
            ++pos_;
            std::string s;
            if (!string_body(&s)) return false;
            found = std::move(s);
            break;
        }
        case '[': found = json::array(); break;
        case '{': found = json::object(); break;
        default:
            if (!is_digit(peek())) return fail_peeked(kExpectedValue);
            if (!number(false, true, &found)) return false;
    }
    return fail_here(invalid_type_text(found, expecting));
}

// 1: an element starts at the current offset; 0: the list ends here (']' not taken); -1: failed.
int JsonTextReader::next_element(bool& first) {
    // first is true until an element has started; a comma is accepted only after one. "[,1]"
    // treats the comma as an element start, and value() then reports expected value.
    int c = peek_after_blanks();
    if (c == ']') return 0;
    if (c == ',' && !first) {
        ++pos_;
        c = peek_after_blanks();
    } else if (c < 0) {
        return fail_peeked(kEofList), -1;
    } else if (first) {
        first = false;
    } else {
        return fail_peeked(kExpectedListCommaOrEnd), -1;
    }
    // "[1,]" ends in a trailing comma, reported counting the ']'.
    if (c == ']') return fail_peeked(kTrailingComma), -1;
    if (c < 0) return fail_peeked(kEofValue), -1;
    return 1;
}

// 1: a key was read into `key` (the colon not yet); 0: the object ends here ('}' not taken); -1: failed.
int JsonTextReader::next_key(bool& first, std::string& key) {
    // Same comma rules as next_element, but the key's string is read here as well.
    int c = peek_after_blanks();
    if (c == '}') return 0;
    if (c == ',' && !first) {
        ++pos_;
        c = peek_after_blanks();
    } else if (c < 0) {
        return fail_peeked(kEofObject), -1;
    } else if (first) {
        first = false;
    } else {
        return fail_peeked(kExpectedObjectCommaOrEnd), -1;
    }
    if (c == '"') {
        ++pos_;
        return string_body(&key) ? 1 : -1;
    }
    // "{\"a\":1,}" is a trailing comma; any other byte where a key should start is "key must be a
    // string".
    if (c == '}') return fail_peeked(kTrailingComma), -1;
    if (c < 0) return fail_peeked(kEofValue), -1;
    return fail_peeked(kKeyMustBeString), -1;
}

bool JsonTextReader::object_colon() {
    int c = peek_after_blanks();
    if (c == ':') {
        ++pos_;
        return true;
    }
    // The end of the text where a colon belongs is reported as an EOF in an object.
    return fail_peeked(c < 0 ? kEofObject : kExpectedColon);
}

// One value of any kind; out == nullptr skips it.
bool JsonTextReader::value(json* out) {
    if (failed_) return false;
    int c = peek_after_blanks();
    switch (c) {
        case -1: return fail_peeked(kEofValue);
        case 'n': ++pos_; if (!ident("ull")) return false; if (out) *out = nullptr; return true;
        case 't': ++pos_; if (!ident("rue")) return false; if (out) *out = true; return true;
        case 'f': ++pos_; if (!ident("alse")) return false; if (out) *out = false; return true;
        // Range is checked only when the value is kept.
        case '-': ++pos_; return number(true, out != nullptr, out);
        case '"': {
            ++pos_;
            if (!out) return string_body(nullptr);
            std::string s;
            if (!string_body(&s)) return false;
            *out = std::move(s);
            return true;
        }
        case '[': {
            if (!enter()) return false;
            ++pos_;
            // out becomes an empty array before any element, so "[]" yields an empty array rather
            // than null.
            if (out) *out = json::array();
            bool first = true;
            for (;;) {
                int r = next_element(first);
                if (r < 0) return false;
                if (r == 0) break;
                json element;
                if (!value(out ? &element : nullptr)) return false;
                if (out) out->push_back(std::move(element));
            }
            // next_element left the ']' untaken; it is taken here and the depth given back.
            ++pos_;
            --depth_;
            return true;
        }
        case '{': {
            if (!enter()) return false;
            ++pos_;
            if (out) *out = json::object();
            bool first = true;
            for (;;) {
                std::string key;
                int r = next_key(first, key);
                if (r < 0) return false;
                if (r == 0) break;
                if (!object_colon()) return false;
                json member;
                if (!value(out ? &member : nullptr)) return false;
                // Assignment by key: a repeated key keeps its last value.
                if (out) (*out)[key] = std::move(member);
            }
            ++pos_;
            --depth_;
            return true;
        }
        default:
            if (!is_digit(c)) return fail_peeked(kExpectedValue);
            return number(false, out != nullptr, out);
    }
}

bool JsonTextReader::read_value(json& out) { return value(&out); }
bool JsonTextReader::skip_value() { return value(nullptr); }

bool JsonTextReader::read_string(std::string& out, std::string_view expecting) {
    if (failed_) return false;
    int c = peek_after_blanks();
    if (c < 0) return fail_peeked(kEofValue);
    // Any other value is read whole by invalid_type_here so that the message can show it.
    if (c != '"') return invalid_type_here(expecting);
    ++pos_;
    return string_body(&out);
}

bool JsonTextReader::read_bool(bool& out, std::string_view expecting) {
    if (failed_) return false;
    int c = peek_after_blanks();
    if (c < 0) return fail_peeked(kEofValue);
    if (c != 't' && c != 'f') return invalid_type_here(expecting);
    ++pos_;
    out = c == 't';
    // 't' or 'f' is taken first, so only the rest of the word is compared.
    return ident(out ? "rue" : "alse");
}

bool JsonTextReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expecting) {
    if (failed_) return false;
    int c = peek_after_blanks();
    if (c < 0) return fail_peeked(kEofValue);
    // Only '-' or a digit starts a number; anything else is a type error.
    if (c != '-' && !is_digit(c)) return invalid_type_here(expecting);
    if (c == '-') ++pos_;
    json found;
    if (!number(c == '-', true, &found)) return false;
    // Fractions, exponents, -0 and integers beyond 64 bits are floats and count as the wrong type:
    // "5.0" is an invalid type, while "-5", or "300" with max 255, is an invalid value.
    if (found.is_number_float()) return fail_here(invalid_type_text(found, expecting));
    if (found.is_number_integer() && !found.is_number_unsigned()) return fail_here(invalid_value_text(found, expecting));
    out = found.get<std::uint64_t>();
    if (out > max) return fail_here(invalid_value_text(found, expecting));
    return true;
}

bool JsonTextReader::read_optional(const std::function<bool()>& read_present) {
    if (failed_) return false;
    // Only 'n' is taken as null; anything else, the end of the text included, goes to
    // read_present, which reports its own error.
    if (peek_after_blanks() == 'n') {
        ++pos_;
        return ident("ull");
    }
    return read_present();
}

bool JsonTextReader::read_list(const std::function<bool()>& read_element, std::string_view expecting) {
    if (failed_) return false;
    int c = peek_after_blanks();
    if (c < 0) return fail_peeked(kEofValue);
    if (c != '[') return invalid_type_here(expecting);
    // Depth is checked before the bracket is taken.
    if (!enter()) return false;
    ++pos_;
    bool first = true;
    for (;;) {
        int r = next_element(first);
        if (r < 0) return false;
        if (r == 0) break;
        // read_element must read exactly one value; next_element then checks the separator after
        // it.
        if (!read_element()) return false;
    }
    ++pos_;
    --depth_;
    return true;
}

bool JsonTextReader::read_record(const JsonRecordShape& shape, const std::function<bool(std::size_t)>& read_field) {
    if (failed_) return false;
    int c = peek_after_blanks();
    if (c < 0) return fail_peeked(kEofValue);
    // The opening bracket picks the form: '{' for keys, '[' for values in declared order.
    if (c != '{' && c != '[') return invalid_type_here(shape.expecting);
    if (!enter()) return false;
    ++pos_;
    const auto& fields = shape.fields;
    bool first = true;
    if (c == '[') {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            int r = next_element(first);
            if (r < 0) return false;
            if (r == 0) {
                // At ']' next_element keeps answering 0 without taking it, so later trailing
                // fields are skipped the same way and any later non-trailing field fails. With
                // fields {required, trailing}, ["a"] is accepted and [] fails with invalid length
                // 0.
                if (fields[i].presence == FieldPresence::trailing) continue;
                return fail_record(']', invalid_length_text(i, shape.array_expecting));
            }
            if (!read_field(i)) return false;
        }
        // More values than fields: the record has ended, so whatever follows is not its own.
        c = peek_after_blanks();
        if (c == ',') {
            ++pos_;
            // With two fields, ["a",1,] is a trailing comma and ["a",1,2] trailing characters.
            return fail_peeked(peek_after_blanks() == ']' ? kTrailingComma : kTrailingCharacters);
        }
        if (c < 0) return fail_peeked(kEofList);
        if (c != ']') return fail_peeked(kTrailingCharacters);
    } else {
        // seen marks fields already given, so a repeat is caught even when the first value was
        // null.
        std::vector<bool> seen(fields.size(), false);
        for (;;) {
            std::string key;
            int r = next_key(first, key);
            if (r < 0) return false;
            if (r == 0) break;
            std::size_t index = 0;
            while (index < fields.size() && fields[index].key != key) ++index;
            if (index == fields.size()) {
                // An unlisted key's value is still checked for form, then dropped.
                if (!object_colon() || !skip_value()) return false;
                continue;
            }
            // The next byte is normally ':', so fail_record only passes blanks and the error
            // stands after the repeated key.
            if (seen[index]) return fail_record('}', duplicate_field_text(key));
            seen[index] = true;
            if (!object_colon() || !read_field(index)) return false;
        }
        // A missing required field is known only once '}' is reached; fail_record takes it, so the
        // error stands after the record. Optional and trailing fields may be missing.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!seen[i] && fields[i].presence == FieldPresence::required)
                return fail_record('}', missing_field_text(fields[i].key));
    }
    ++pos_;
    --depth_;
    return true;
}

bool JsonTextReader::finish() {
    if (failed_) return false;
    // Any non-blank byte left after the value counts as trailing characters.
    if (peek_after_blanks() >= 0) return fail_peeked(kTrailingCharacters);
    return true;
}

Result<json> parse_json_text(std::string_view text) {
    // The whole text must hold one value with only white space after it.
    return read_json_text<json>(text, [](JsonTextReader& reader, json& out) { return reader.read_value(out); });
}

}  // namespace quarn
