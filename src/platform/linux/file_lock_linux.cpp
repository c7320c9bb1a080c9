#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.hpp"

namespace quarn {

FileLock::~FileLock() { unlock(); }

std::error_code FileLock::lock(const std::filesystem::path& path) { return take(path, true); }

std::error_code FileLock::try_lock(const std::filesystem::path& path) { return take(path, false); }

std::error_code FileLock::take(const std::filesystem::path& path, bool wait) {
    unlock();
    NativeFile file;
    file.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!file.is_open()) return {errno, std::generic_category()};
    // flock belongs to this open file, so a second FileLock in the same process waits too.
    while (::flock(file.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        std::error_code err(errno, std::generic_category());
        if (err == std::errc::operation_would_block) return std::make_error_code(std::errc::resource_unavailable_try_again);
        return err;
    }
    file_.reset(file.release());
    return {};
}

void FileLock::unlock() { (void)file_.close(); }  // closing releases the lock

}  // namespace quarn
