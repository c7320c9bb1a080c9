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

bool names_entry_under_another_name(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path given(win::widen(name));
    const std::wstring path = win::long_path(folder / given);
    // The system writes out every component under its long name; only the last one is the name asked about.
    std::wstring long_form(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetLongPathNameW(path.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
        if (length == 0) return false;  // nothing there, or nothing the system can tell
        if (length < long_form.size()) {
            long_form.resize(length);
            break;
        }
        long_form.resize(length);
    }
    return !same_path_component(std::filesystem::path(long_form).filename(), given);
}

}  // namespace quarn
