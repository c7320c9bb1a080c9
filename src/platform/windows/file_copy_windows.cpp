#include <windows.h>

#include "platform/file_copy.hpp"
#include "platform/file_removal.hpp"
#include "platform/windows/long_path.hpp"

namespace quarn {

std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // CopyFileW refuses to replace a read-only file: it goes first, as the page's delete removes it.
    const std::wstring target = win::long_path(to);
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        if (auto err = remove_file(to)) return err;
    if (CopyFileW(win::long_path(from).c_str(), target.c_str(), FALSE)) return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace quarn
