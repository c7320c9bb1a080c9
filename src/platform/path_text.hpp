#pragma once
// Paths as text: how a path that the page sends is read on this system, how a path is shown to the page, and
// how two path components compare. The page builds its paths with `\`; Linux reads it as a separator too.

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

// The UTF-8 text as a path. On Linux every `\` is read as `/`; on Windows the text is widened from UTF-8,
// every `/` becomes `\` and a `\\?\` long-path prefix is dropped (the file calls add it where it is needed).
std::filesystem::path path_from_text(std::string_view utf8);

// The path as UTF-8 text; a part that is not valid Unicode becomes U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

// Whether two components of a path name the same thing: byte for byte on Linux, without regard to letter
// case on Windows.
bool same_path_component(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `name` in `folder` names an existing entry whose own name is another: on Windows a short (8.3) name
// such as "QUARN-~1" opens "quarn-valley". A name that differs only in letter case is the same name. False when
// nothing is there; always false on Linux, where an entry has one name.
bool names_entry_under_another_name(const std::filesystem::path& folder, std::string_view name);

}  // namespace quarn
