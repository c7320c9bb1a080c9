/*
 * Takes an exclusive lock on a file's whole byte range, waiting or not, and keeps the handle in
 * file_ until unlock or destruction. take first drops any lock it holds, then opens the file,
 * creating it when missing, locks it, and only then moves the handle into file_.
 */
#include <windows.h>

#include "platform/file_lock.hpp"
#include "platform/windows/long_path.hpp"

namespace quarn {

namespace {
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }
}  // namespace

FileLock::~FileLock() { unlock(); }

std::error_code FileLock::lock(const std::filesystem::path& path) { return take(path, true); }

std::error_code FileLock::try_lock(const std::filesystem::path& path) { return take(path, false); }

std::error_code FileLock::take(const std::filesystem::path& path, bool wait) {
    unlock();
    // Shared for reading, writing and deleting: the lock is the byte range, not the open.
    HANDLE h = CreateFileW(win::long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    // The local holder closes the handle when locking fails, so file_ stays empty then.
    NativeFile file;
    file.reset(h);
    OVERLAPPED at{};
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the range is free.
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    // Offset 0 and a length of MAXDWORD in both halves cover every byte the file can have.
    if (!LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at)) {
        std::error_code err = last_error();
        // A range already locked elsewhere becomes the try-again code, which a caller of try_lock
        // can test for.
        if (err.value() == ERROR_LOCK_VIOLATION) return std::make_error_code(std::errc::resource_unavailable_try_again);
        return err;
    }
    file_.reset(file.release());
    return {};
}

void FileLock::unlock() {
    if (!file_.is_open()) return;
    OVERLAPPED at{};
    // The range is unlocked before the handle is closed.
    UnlockFileEx(static_cast<HANDLE>(file_.get()), 0, MAXDWORD, MAXDWORD, &at);
    (void)file_.close();
}

}  // namespace quarn
