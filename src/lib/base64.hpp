#pragma once

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

// Strict standard-alphabet Base64 (RFC 4648 section 4) with canonical padding.
Result<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

}  // namespace quarn
