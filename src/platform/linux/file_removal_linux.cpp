#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_faults.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"

namespace quarn {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// An entry that went meanwhile (or whose folder did) is removed all the same.
bool gone(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

std::error_code remove_file(const std::filesystem::path& path) {
    if (auto err = file_fault(FileCall::remove, path)) return err;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return ec;
}

std::error_code remove_unused_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return last_error();
    std::error_code err;
    // A writer's lock (OutputFile) keeps its file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) err = last_error();
    else if (!(err = file_fault(FileCall::remove, path)) && ::unlink(path.c_str()) != 0) err = last_error();
    ::close(fd);
    if (err == std::errc::operation_would_block) return std::make_error_code(std::errc::resource_unavailable_try_again);
    return err;
}

// Entry by entry, each its own removal: a link goes as the link, never followed; a read-only file is no
// obstacle here.
std::error_code remove_tree(const std::filesystem::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return gone(errno) ? std::error_code() : last_error();
    const bool folder = S_ISDIR(facts.st_mode);
    if (folder) {
        std::vector<FolderEntry> entries;
        if (auto err = list_folder(path, entries)) {
            if (err == std::errc::no_such_file_or_directory || err == std::errc::not_a_directory) return {};
            return err;
        }
        for (const auto& entry : entries)
            if (auto err = remove_tree(path / entry.name)) return err;
    }
    if (auto err = file_fault(FileCall::remove, path)) return err;
    if ((folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0 && !gone(errno)) return last_error();
    return {};
}

}  // namespace quarn
