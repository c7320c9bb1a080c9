#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.hpp"

namespace quarn {

FileLock::~FileLock() { unlock(); }

std::error_code FileLock::lock(const std::filesystem::path& path) {
    unlock();
    NativeFile file;
    file.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!file.is_open()) return {errno, std::generic_category()};
    // flock belongs to this open file, so a second FileLock in the same process waits too.
    while (::flock(file.get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        return {errno, std::generic_category()};
    }
    file_.reset(file.release());
    return {};
}

void FileLock::unlock() { (void)file_.close(); }  // closing releases the lock

}  // namespace quarn
