#include "platform/windows/long_path.hpp"

#include <windows.h>

#include <algorithm>

namespace quarn::win {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The text with `\` separators and its "." and ".." resolved (never above its start).
std::wstring normal_form(std::wstring text) {
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return std::filesystem::path(std::move(text)).lexically_normal().native();
}

}  // namespace

std::wstring long_path(const std::filesystem::path& path) {
    // CreateDirectoryW stops short of MAX_PATH: it leaves room for an 8.3 file name inside the folder.
    constexpr std::size_t kShortLimit = MAX_PATH - 12;
    const std::wstring& text = path.native();
    if (text.size() < kShortLimit) return text;
    if (text.size() > 2 && is_separator(text[0]) && is_separator(text[1])) {
        if (text[2] == L'?' || text[2] == L'.') return text;  // already a prefixed or device path
        return L"\\\\?\\UNC\\" + normal_form(text.substr(2));
    }
    bool drive_absolute = text.size() > 2 && text[1] == L':' && is_separator(text[2]);
    if (!drive_absolute) return text;  // relative: the system reads it against the working folder
    return L"\\\\?\\" + normal_form(text);
}

std::wstring without_long_path_prefix(std::wstring text) {
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) text.erase(2, 6);
    else if (text.rfind(L"\\\\?\\", 0) == 0) text.erase(0, 4);
    return text;
}

}  // namespace quarn::win
