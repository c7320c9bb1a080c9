/*
 * Turns parsed JSON values into typed results or into the reader texts the page shows. Each reader
 * checks the JSON kind first and then the range, so a wrong kind gives "invalid type" and an
 * out-of-range integer gives "invalid value". The list readers stop at the first failing item and
 * answer that item's message. describe_found words the offending value, and uses float_text for
 * floats.
 */
#include "lib/json_read.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace quarn {

std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The shortest round-trip digits come from the scientific form; the fixed form would print every digit
    // of the double (99999999999999991611392 for 1e23). The digits are then placed without an exponent.
    char buf[64];
    // Example: 1024.0 gives "1.024e+03", so the digits are "1024", the exponent is 3 and the point
    // goes at 4; that is not short of the digits, so the text is "1024.0". And 0.05 gives "5e-02",
    // so the point is -1 and the text is "0.05".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // A failed conversion leaves the view empty; it then has no 'e', and the answer is "0.0".
    std::string_view sci(buf, ec == std::errc{} ? static_cast<std::size_t>(end - buf) : 0);
    std::string text;
    if (!sci.empty() && sci.front() == '-') {
        text = "-";
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    if (e == std::string_view::npos) return text + "0.0";
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // std::from_chars rejects a leading '+', so the sign is skipped here. A '-' in the exponent is
    // read as part of the number.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    // The decimal point goes after digit number exponent + 1.
    int point = exponent + 1;
    // A point at or before the first digit means the magnitude is below one, so zeros are padded
    // after "0.".
    if (point <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
        case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
        // The string is dumped as JSON, with quotes and escapes. Invalid UTF-8 is replaced instead
        // of throwing, so describing a bad string cannot fail.
        case json::value_t::string: return fmt::format("string {}", value.dump(-1, ' ', false, json::error_handler_t::replace));
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        // Only the kinds not listed above reach here, such as binary values.
        default: return "bytes";
    }
}

std::string invalid_type_text(const json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_found(found), expected);
}

std::string invalid_value_text(const json& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_found(found), expected);
}

std::string missing_field_text(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string duplicate_field_text(std::string_view key) { return fmt::format("duplicate field `{}`", key); }
std::string invalid_length_text(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

Result<std::string> read_string(const json& value) {
    if (!value.is_string()) return make_error(invalid_type_text(value, "a string"));
    return value.get<std::string>();
}

Result<bool> read_bool(const json& value) {
    if (!value.is_boolean()) return make_error(invalid_type_text(value, "a boolean"));
    return value.get<bool>();
}

namespace {

// Integers outside the target range are an invalid value; anything that is not an integer is an invalid type.
Result<std::uint64_t> read_unsigned(const json& value, std::uint64_t max, std::string_view expected) {
    // Parsed non-negative integers are stored as unsigned and negative ones as integer, so both
    // branches are needed. A float such as 5.0 matches neither branch and is an invalid type.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > max) return make_error(invalid_value_text(value, expected));
        return n;
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        // Example: -1 read as u8 fails here with "invalid value: integer `-1`, expected u8".
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return make_error(invalid_value_text(value, expected));
        return static_cast<std::uint64_t>(n);
    }
    return make_error(invalid_type_text(value, expected));
}

}  // namespace

Result<std::uint32_t> read_u32(const json& value) {
    auto n = read_unsigned(value, UINT32_MAX, "u32");
    // The reader message passes through unchanged, and the narrowing below cannot lose bits
    // because max bounded the value.
    if (!n) return std::move(n).error();
    return static_cast<std::uint32_t>(*n);
}

Result<std::uint8_t> read_u8(const json& value) {
    auto n = read_unsigned(value, UINT8_MAX, "u8");
    if (!n) return std::move(n).error();
    return static_cast<std::uint8_t>(*n);
}

Result<std::vector<std::string>> read_string_list(const json& value) {
    if (!value.is_array()) return make_error(invalid_type_text(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        auto s = read_string(item);
        // The first bad item ends the read, and its message carries no index of the item.
        if (!s) return std::move(s).error();
        out.push_back(std::move(*s));
    }
    return out;
}

Result<std::vector<std::uint8_t>> read_byte_list(const json& value) {
    if (!value.is_array()) return make_error(invalid_type_text(value, "a sequence"));
    std::vector<std::uint8_t> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        auto b = read_u8(item);
        if (!b) return std::move(b).error();
        out.push_back(*b);
    }
    return out;
}

// An indent of -1 gives compact output with no ASCII escaping, and invalid UTF-8 is replaced so
// the dump never throws.
std::string to_json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string to_json_text(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace quarn
