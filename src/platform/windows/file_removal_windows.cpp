#include <windows.h>

#include <string>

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

namespace {

// Clears the read-only attribute of a folder (or folder link) that refused its removal, and tries again.
bool remove_folder(const std::wstring& path) {
    if (RemoveDirectoryW(path.c_str())) return true;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        if (RemoveDirectoryW(path.c_str())) return true;
        error = GetLastError();
        SetFileAttributesW(path.c_str(), attributes);
    }
    SetLastError(error);
    return false;
}

std::error_code remove_entry(const std::wstring& path, DWORD attributes) {
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link or junction is a reparse point: removed itself, never entered.
    bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!folder) return remove_file(path);
    if (!link) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return error_of(GetLastError());
        std::error_code failed;
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            failed = remove_entry(path + L"\\" + name, found.dwFileAttributes);
        } while (!failed && FindNextFileW(search, &found));
        DWORD error = failed ? 0 : GetLastError();
        FindClose(search);
        if (failed) return failed;
        if (error != ERROR_NO_MORE_FILES) return error_of(error);
    }
    if (!remove_folder(path)) return error_of(GetLastError());
    return {};
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return error_of(error);
    }
    return remove_entry(path.native(), attributes);
}

}  // namespace quarn
