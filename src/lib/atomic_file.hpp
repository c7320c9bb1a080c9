#pragma once
// Whole-file stores replaced in one step: a failed write leaves the previous file as it was.

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

// Writes the bytes to a new file beside `path`, waits until they are on the disk, then renames it over
// `path`. On failure the temporary file is removed, `path` is untouched and the operating system's text is
// answered. A file that already holds exactly these bytes is left as it is.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quarn
