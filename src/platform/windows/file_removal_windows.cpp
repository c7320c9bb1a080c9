#include <windows.h>

#include "platform/file_removal.hpp"
#include "platform/windows/long_path.hpp"

namespace quarn {

namespace {

std::error_code error_of(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    return {static_cast<int>(error), std::system_category()};
}

}  // namespace

std::error_code remove_file(const std::filesystem::path& given) {
    const std::wstring path = win::long_path(given);
    if (DeleteFileW(path.c_str())) return {};
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    bool read_only_file = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (error != ERROR_ACCESS_DENIED || !read_only_file) return error_of(error);
    if (!SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return error_of(error);
    if (DeleteFileW(path.c_str())) return {};
    error = GetLastError();
    SetFileAttributesW(path.c_str(), attributes);  // still there (in use, say): as it was
    return error_of(error);
}

}  // namespace quarn
