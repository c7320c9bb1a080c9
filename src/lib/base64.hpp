#pragma once

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

// Strict standard-alphabet Base64 (RFC 4648 section 4): "=" padding required, no blanks or line breaks, and
// the unused bits of the last symbol zero. An empty text is no bytes. Failures, B a byte value and P its offset
// from 0:
//   "Invalid symbol B, offset P."       a byte outside the alphabet, or "=" where no padding may stand
//   "Invalid input length: N"           the last group holds a single symbol (N: symbols up to it)
//   "Invalid padding"                   more or fewer "=" than the last group needs
//   "Invalid last symbol B, offset P."  the last symbol has bits set that the bytes do not use
Result<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

}  // namespace quarn
