#pragma once
// An advisory lock on a lock file, shared by every process that takes it: held from lock() until unlock()
// or destruction. It keeps out only the processes that take the same lock first.

#include <filesystem>
#include <system_error>

#include "platform/native_file.hpp"

namespace quarn {

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the lock file (creating it when missing; its content is never read) and waits until no other
    // holder has it. Fails with the system's error when the file cannot be opened or locked.
    std::error_code lock(const std::filesystem::path& path);
    // The same without waiting: std::errc::resource_unavailable_try_again when another holder has it.
    std::error_code try_lock(const std::filesystem::path& path);
    void unlock();

private:
    std::error_code take(const std::filesystem::path& path, bool wait);

    NativeFile file_;
};

}  // namespace quarn
