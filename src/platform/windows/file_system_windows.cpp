#include <windows.h>

#include <string>

#include "platform/file_faults.hpp"
#include "platform/file_system.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/win32_error.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Symbolic links and junctions name another path; other reparse points (a cloud file, say) are the entry
// itself.
bool is_link(DWORD attributes, DWORD reparse_tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

fs::file_type type_of(DWORD attributes, DWORD reparse_tag) {
    if (is_link(attributes, reparse_tag)) return fs::file_type::symlink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? fs::file_type::directory : fs::file_type::regular;
}

EntryStatus failed_status(DWORD error) {
    EntryStatus out;
    if (win::is_not_found(error)) out.type = fs::file_type::not_found;
    else out.error = win::error_of(error);
    return out;
}

std::uintmax_t size_of(DWORD high, DWORD low) { return (static_cast<std::uintmax_t>(high) << 32) | low; }

// The reparse tag of a reparse point; 0 when the system cannot tell.
DWORD reparse_tag_of(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    return found.dwReserved0;
}

EntryStatus status_of(const fs::path& path, bool follow) {
    const std::wstring wide = win::long_path(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return failed_status(GetLastError());
    DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? reparse_tag_of(wide) : 0;
    if (is_link(data.dwFileAttributes, tag) && follow) {
        // The target's own facts: the system follows the link when it opens it.
        win::Handle target(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!target) return failed_status(GetLastError());
        if (!GetFileInformationByHandle(target.get(), &info)) return failed_status(GetLastError());
        EntryStatus out;
        out.type = type_of(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), 0);
        if (out.is_file()) out.size = size_of(info.nFileSizeHigh, info.nFileSizeLow);
        return out;
    }
    EntryStatus out;
    out.type = type_of(data.dwFileAttributes, tag);
    if (out.is_file()) out.size = size_of(data.nFileSizeHigh, data.nFileSizeLow);
    return out;
}

// Without a trailing separator (but a root's), so that its parent is the folder above.
fs::path without_trailing_separator(fs::path path) {
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

// The path of what `path` names, every link in it resolved by the system, in the plain form.
std::error_code real_path(const fs::path& path, fs::path& real) {
    win::Handle h(CreateFileW(win::long_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return win::error_of(GetLastError());
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h.get(), text.data(), static_cast<DWORD>(text.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return win::error_of(GetLastError());
        if (n < text.size()) {
            text.resize(n);
            break;
        }
        text.resize(n);  // the size needed, terminator included
    }
    real = fs::path(win::without_long_path_prefix(std::move(text)));
    return {};
}

}  // namespace

EntryStatus entry_status(const fs::path& path) { return status_of(path, true); }

EntryStatus own_entry_status(const fs::path& path) { return status_of(path, false); }

std::error_code create_folders(const fs::path& path) {
    // Windows reads "." and ".." as text before it looks at the disk, so the walk up does too.
    std::vector<fs::path> missing;
    for (fs::path at = without_trailing_separator(path.lexically_normal()); !at.empty(); at = at.parent_path()) {
        auto status = entry_status(at);
        if (status.is_folder()) break;
        if (status.exists()) return std::make_error_code(std::errc::not_a_directory);
        if (status.error) return status.error;
        missing.push_back(at);
        if (at.parent_path() == at) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (auto err = file_fault(FileCall::create_folder, *it)) return err;
        if (CreateDirectoryW(win::long_path(*it).c_str(), nullptr)) continue;
        DWORD error = GetLastError();
        // Made at the same moment by another thread or process: there now, as asked.
        if (error == ERROR_ALREADY_EXISTS && entry_status(*it).is_folder()) continue;
        return win::error_of(error);
    }
    return {};
}

std::error_code list_folder(const fs::path& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::wstring pattern = win::long_path(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Only a drive's root has no "." entry: it is empty.
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return win::error_of(error);
    }
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({fs::path(std::move(name)), type_of(found.dwFileAttributes, found.dwReserved0)});
    } while (FindNextFileW(search, &found));
    DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return win::error_of(error);
    return {};
}

std::error_code resolve_links(const fs::path& path, fs::path& resolved) {
    // Windows reads "." and ".." as text before it looks at the disk (through a link too), so they go first.
    // Then each link met on the way is replaced by the real path of what it names; a part without links
    // stays as written, the way the data folder it is compared with is written.
    bool below_missing = false;  // nothing can be a link below what is not there
    fs::path out;
    for (const auto& part : without_trailing_separator(path.lexically_normal())) {
        out /= part;
        if (below_missing || !out.has_relative_path()) continue;  // a drive or share is no link
        auto status = own_entry_status(out);
        if (status.error) return status.error;
        below_missing = !status.exists();
        if (status.type != fs::file_type::symlink) continue;
        if (auto err = real_path(out, out)) return err;
    }
    resolved = std::move(out);
    return {};
}

}  // namespace quarn
