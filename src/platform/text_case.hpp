#pragma once
// Letter case of UTF-8 text by Unicode rules.

#include <string>
#include <string_view>

namespace quarn {

// The full Unicode lower-case form: every letter of every script (Cyrillic included), U+0130 as "i̇", and
// a word-final capital sigma as "ς". Invalid bytes are kept as they are.
std::string to_lower_text(std::string_view utf8);

}  // namespace quarn
