#pragma once
// Paths to and from the launcher's UTF-8 text. A Windows path is UTF-16, and std::filesystem's narrow
// strings go through the ANSI code page there, which cannot hold most names (Cyrillic user names among
// them); these convert between UTF-8 and the native form directly. On Linux a path is its bytes.

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

// The path that UTF-8 text names; invalid bytes become U+FFFD on Windows and stay as they are on Linux.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text, each part that is not valid Unicode replaced by U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace quarn
