#include <windows.h>

#include <algorithm>

#include "platform/path_text.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

std::filesystem::path path_from_text(std::string_view utf8) {
    std::wstring text = win::without_long_path_prefix(win::widen(utf8));
    // Both separators, written as the system writes them, so C:/x and C:\x have the same components (before
    // the path is made: make_preferred would keep the components it split at `/`).
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return std::filesystem::path(std::move(text));
}

std::string path_to_text(const std::filesystem::path& path) { return win::narrow_lossy(path.native()); }

bool same_path_component(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace quarn
