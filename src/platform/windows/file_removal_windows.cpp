#include <windows.h>

#include <string>

#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/win32_error.hpp"

namespace quarn {

using win::error_of;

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

// A writer's handle shares no deletion, so the system itself refuses a file in use.
std::error_code remove_unused_file(const std::filesystem::path& path) { return remove_file(path); }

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

std::error_code remove_entry(const std::filesystem::path& path, std::filesystem::file_type type) {
    using std::filesystem::file_type;
    // A link or junction is removed itself, never entered.
    if (type == file_type::symlink) {
        DWORD attributes = GetFileAttributesW(win::long_path(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return remove_file(path);
    } else if (type != file_type::directory) {
        return remove_file(path);
    } else {
        std::vector<FolderEntry> entries;
        if (auto err = list_folder(path, entries)) return err;
        for (const auto& entry : entries)
            if (auto err = remove_entry(path / entry.name, entry.own_type)) return err;
    }
    if (!remove_folder(win::long_path(path))) return error_of(GetLastError());
    return {};
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& path) {
    auto status = own_entry_status(path);
    if (status.error) return status.error;
    if (!status.exists()) return {};
    return remove_entry(path, status.type);
}

}  // namespace quarn
