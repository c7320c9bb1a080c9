#pragma once
// Removing one file the way the page's delete asks: a link goes as the link (its target untouched), and a
// read-only file goes too (Windows refuses to delete one until its read-only attribute is cleared).

#include <filesystem>
#include <system_error>

namespace quarn {

// Answers the system's error; a file that is not there gives std::errc::no_such_file_or_directory. A file
// that still cannot be removed keeps its attributes.
std::error_code remove_file(const std::filesystem::path& path);

}  // namespace quarn
