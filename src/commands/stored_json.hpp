#pragma once
// Reading the launcher's own JSON files: whole UTF-8 text, one JSON value with only white space around it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json_read.hpp"

namespace quarn {

// The file's bytes when it exists, can be read and is valid UTF-8; none otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// One JSON value. A byte-order mark, anything but white space after the value, arrays and objects nested
// more than 128 deep, and every syntax error answer none. `on_top_key` sees each key of a top-level object
// in order and may refuse the text by answering false.
std::optional<json> parse_stored_json(std::string_view text,
                                    const std::function<bool(const std::string&)>& on_top_key = {});

}  // namespace quarn
