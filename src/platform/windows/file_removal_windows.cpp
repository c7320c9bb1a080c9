#include <windows.h>

#include <string>

#include "platform/file_removal.hpp"
#include "platform/file_faults.hpp"
#include "platform/file_system.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/read_only.hpp"
#include "platform/windows/win32_error.hpp"

namespace quarn {

using win::error_of;

namespace {

// Removes the file, or the empty folder (or folder link) when `folder`, itself. A read-only one refuses until
// the attribute is cleared.
std::error_code remove_one(const std::filesystem::path& path, bool folder) {
    const std::wstring wide = win::long_path(path);
    return win::past_read_only(path, folder, [&]() -> std::error_code {
        if (auto err = file_fault(FileCall::remove, path)) return err;
        BOOL removed = folder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
        if (!removed) return error_of(GetLastError());
        return {};
    });
}

std::error_code remove_entry(const std::filesystem::path& path, std::filesystem::file_type type) {
    using std::filesystem::file_type;
    // A link or junction is removed itself, never entered.
    if (type == file_type::symlink) {
        DWORD attributes = GetFileAttributesW(win::long_path(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return remove_one(path, false);
    } else if (type != file_type::directory) {
        return remove_one(path, false);
    } else {
        std::vector<FolderEntry> entries;
        if (auto err = list_folder(path, entries)) return err;
        for (const auto& entry : entries)
            if (auto err = remove_entry(path / entry.name, entry.own_type)) return err;
    }
    return remove_one(path, true);
}

}  // namespace

std::error_code remove_file(const std::filesystem::path& path) { return remove_one(path, false); }

// A writer's handle shares no deletion, so the system itself refuses a file in use.
std::error_code remove_unused_file(const std::filesystem::path& path) { return remove_file(path); }

std::error_code remove_tree(const std::filesystem::path& path) {
    auto status = own_entry_status(path);
    if (status.error) return status.error;
    if (!status.exists()) return {};
    return remove_entry(path, status.type);
}

}  // namespace quarn
