#include "platform/windows/long_path.hpp"

#include <windows.h>

namespace quarn::win {

std::wstring long_path(const std::filesystem::path& path) {
    // CreateDirectoryW stops short of MAX_PATH: it leaves room for an 8.3 file name inside the folder.
    constexpr std::size_t kShortLimit = MAX_PATH - 12;
    const std::wstring& text = path.native();
    if (text.size() < kShortLimit || text.rfind(L"\\\\?\\", 0) == 0 || !path.is_absolute()) return text;
    std::wstring normal = path.lexically_normal().make_preferred().native();
    if (normal.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + normal.substr(2);
    return L"\\\\?\\" + normal;
}

}  // namespace quarn::win
