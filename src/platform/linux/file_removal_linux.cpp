#include "platform/file_removal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace quarn {

std::error_code remove_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return ec;
}

std::error_code remove_unused_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code err;
    // A writer's lock (OutputFile) keeps its file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) err = {errno, std::generic_category()};
    else if (::unlink(path.c_str()) != 0) err = {errno, std::generic_category()};
    ::close(fd);
    if (err == std::errc::operation_would_block) return std::make_error_code(std::errc::resource_unavailable_try_again);
    return err;
}

std::error_code remove_tree(const std::filesystem::path& path) {
    // remove_all never follows links; a read-only file is no obstacle here.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return ec;
}

}  // namespace quarn
