/*
 * Converts between UTF-8 text and Linux paths: backslashes become slashes on the way in, path
 * bytes are made valid UTF-8 on the way out, and components compare byte for byte.
 */
#include <algorithm>

#include "platform/path_text.hpp"
#include "platform/utf8.hpp"

namespace quarn {

std::filesystem::path path_from_text(std::string_view utf8) {
    std::string text(utf8);
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(std::move(text));
}

std::string path_to_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

bool same_path_component(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

bool names_entry_under_another_name(const std::filesystem::path&, std::string_view) { return false; }

}  // namespace quarn
