/*
 * Implements the file queries on Linux. status_of maps one stat or lstat call onto EntryStatus,
 * and entry_status and own_entry_status differ only in following links. create_folders,
 * list_folder and resolve_links wrap std::filesystem calls and report through error codes, not
 * exceptions.
 */
#include "platform/file_system.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_faults.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

fs::file_type type_of(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    // A mode none of the tests above match answers unknown, which exists() still counts as
    // present.
    return fs::file_type::unknown;
}

// One system call for the type and the size: the caches check thousands of files per launch.
EntryStatus status_of(const fs::path& path, bool follow_links) {
    struct stat facts {};
    EntryStatus out;
    if ((follow_links ? ::stat(path.c_str(), &facts) : ::lstat(path.c_str(), &facts)) != 0) {
        // A missing entry, or a path through something that is not a folder, is not_found with no
        // error; any other failure leaves type none and sets error, so exists() is false either
        // way.
        if (errno == ENOENT || errno == ENOTDIR) {
            out.type = fs::file_type::not_found;
        } else {
            out.error = std::error_code(errno, std::generic_category());
        }
        return out;
    }
    out.type = type_of(facts.st_mode);
    // Size is filled only for regular files; folders and links report 0.
    if (out.type == fs::file_type::regular) out.size = static_cast<std::uintmax_t>(facts.st_size);
    return out;
}

}  // namespace

EntryStatus entry_status(const fs::path& path) { return status_of(path, true); }

EntryStatus own_entry_status(const fs::path& path) { return status_of(path, false); }

std::error_code create_folders(const fs::path& path) {
    // A folder already there is no work, so a test's fault never strikes it.
    if (entry_status(path).is_folder()) return {};
    if (auto err = file_fault(FileCall::create_folder, path)) return err;
    std::error_code ec;
    // Reached only when the path is not already a folder; create_directories reports any failure,
    // such as a non-folder in the way, through ec.
    fs::create_directories(path, ec);
    return ec;
}

std::error_code list_folder(const fs::path& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // Both increment and symlink_status report through ec; the first error stops the loop and
    // leaves the entries gathered so far in the vector.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // symlink_status keeps a link's own type instead of its target's.
        auto own = it->symlink_status(ec);
        if (ec) break;
        entries.push_back({it->path().filename(), own.type()});
    }
    return ec;
}

std::error_code resolve_links(const fs::path& path, fs::path& resolved) {
    std::error_code ec;
    // weakly_canonical resolves links in the existing prefix and normalizes the remainder
    // lexically.
    resolved = fs::weakly_canonical(path, ec);
    return ec;
}

}  // namespace quarn
