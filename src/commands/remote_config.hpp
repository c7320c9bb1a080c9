#pragma once

#include <string>

#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

// GETs the address as given and answers the body parsed as any JSON value (keys in byte order, a repeated
// key keeping its last value). "HTTP 404 Not Found URL" for a status outside 200-299; the client's texts
// otherwise, "error decoding response body" for a body that is not JSON
// or nests deeper than the JSON reader's limit.
Result<json> fetch_config(std::string url);

}  // namespace quarn
