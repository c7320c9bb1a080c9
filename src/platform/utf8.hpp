#pragma once
// UTF-8 checks used wherever outside bytes become text (environment values, the game's output).

#include <string>
#include <string_view>

namespace quarn {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace quarn
