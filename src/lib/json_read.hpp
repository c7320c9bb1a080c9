#pragma once
// Readers for values the page or a peer sends, with the reader texts the page shows:
// "invalid type: integer `5`, expected a string", "invalid value: integer `-1`, expected u8",
// "missing field `instanceId`", "duplicate field `nickname`", "invalid length 7, expected ...".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace quarn {

using json = nlohmann::json;                  // documents: keys in byte order
using ordered_json = nlohmann::ordered_json;  // our records: keys in declared order

// How a found value is told in reader texts: `string "x"`, "integer `5`", "floating point `1024.0`",
// "boolean `true`", "null", "sequence", "map".
std::string describe_found(const json& value);

std::string invalid_type_text(const json& found, std::string_view expected);
std::string invalid_value_text(const json& found, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);
std::string invalid_length_text(std::size_t length, std::string_view expected);

// Rust-style float text: shortest form that reads back, with ".0" when it has no fraction.
std::string float_text(double value);

// Each reader answers the value or the reader message (without any "invalid args" wrapping).
Result<std::string> read_string(const json& value);                 // expected "a string"
Result<bool> read_bool(const json& value);                          // expected "a boolean"
Result<std::uint32_t> read_u32(const json& value);                  // expected "u32"
Result<std::uint8_t> read_u8(const json& value);                    // expected "u8"
Result<std::vector<std::string>> read_string_list(const json& value);  // "a sequence", then each "a string"
Result<std::vector<std::uint8_t>> read_byte_list(const json& value);   // "a sequence", then each "u8"

// Writes a value as compact JSON text, the way answers and events carry it.
std::string to_json_text(const json& value);
std::string to_json_text(const ordered_json& value);

}  // namespace quarn
