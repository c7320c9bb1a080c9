#pragma once
// UTF-8 used wherever outside bytes become text (environment values, the game's output, zip entry names,
// JSON escapes, wide Windows strings): the one encoder and the one decoder of this program.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The code point of the well-formed sequence that starts at bytes[at], with its length in `length`; none when
// no well-formed sequence starts there, `length` then being that of the maximal ill-formed part (at least 1).
// `at` must be inside `bytes`.
std::optional<char32_t> decode_utf8_at(std::string_view bytes, std::size_t at, std::size_t& length);

// Appends the UTF-8 form of a code point below U+110000.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quarn
