#pragma once

#include <string>
#include <string_view>

namespace quarn {

// Percent-encodes every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~), so outside text put into an
// address stays one path segment: "a/../b?x" reads "a%2F..%2Fb%3Fx",
// and a whole "." or ".." reads "%2E" or "%2E%2E". The empty text stays empty.
std::string percent_encode_segment(std::string_view text);

}  // namespace quarn
