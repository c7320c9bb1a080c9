#pragma once
// What is at a path, making folders, listing one, and reading links: the file calls of the data folder, the
// instances and the caches. On Windows each goes to the system with the long-path form of a long path, so
// paths of 260 characters or more work without the system's long-path switch; the path given and every path
// answered are in the plain form.

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quarn {

struct EntryStatus {
    // not_found when nothing is there; none when the system could not tell (`error` says why).
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uintmax_t size = 0;  // of a file
    std::error_code error;

    bool exists() const { return type != std::filesystem::file_type::none && type != std::filesystem::file_type::not_found; }
    bool is_folder() const { return type == std::filesystem::file_type::directory; }
    bool is_file() const { return type == std::filesystem::file_type::regular; }
};

// What the path names, links followed.
EntryStatus entry_status(const std::filesystem::path& path);

// The entry itself: a link (on Windows a symbolic link or a junction) answers file_type::symlink.
EntryStatus own_entry_status(const std::filesystem::path& path);

// Creates the folder and every missing folder above it; an existing folder is no error. Something else in
// the way answers std::errc::not_a_directory; any other failure the system's error.
std::error_code create_folders(const std::filesystem::path& path);

struct FolderEntry {
    std::filesystem::path name;
    std::filesystem::file_type own_type;  // a link is file_type::symlink, never its target's type
};

// The entries of the folder but "." and "..", in the system's order; the system's error when it cannot be
// listed (a missing folder gives std::errc::no_such_file_or_directory).
std::error_code list_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);

// The path with every link resolved in the part of it that exists; the rest is appended as text with its
// "." and ".." resolved. The system's error when the existing part cannot be resolved.
std::error_code resolve_links(const std::filesystem::path& path, std::filesystem::path& resolved);

}  // namespace quarn
