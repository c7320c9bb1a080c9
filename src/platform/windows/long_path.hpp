#pragma once
// Paths for the Win32 file calls. A default Windows refuses paths of MAX_PATH (260) characters or more unless
// they carry the `\\?\` prefix, which in turn turns off the system's own reading of the path (`/`, `.`, `..`,
// trailing dots): so the prefix goes only on a long, absolute path, written out the way the system would read it.

#include <filesystem>
#include <string>

namespace quarn::win {

// The path as given when it is short, relative or already prefixed; else `\\?\C:\...` or `\\?\UNC\server\...`
// with `\` separators and its `.` and `..` resolved as text.
std::wstring long_path(const std::filesystem::path& path);

// The plain form of a long-path text (the same file): `\\?\C:\x` is `C:\x`, `\\?\UNC\host\x` is `\\host\x`.
// Any other text as given.
std::wstring without_long_path_prefix(std::wstring text);

}  // namespace quarn::win
