/*
 * Opens an existing file for reading while other processes may still read, write, rename or delete
 * it. It reports the file's size and last-write time through the open handle. open first closes
 * any handle held from before, and on failure it leaves errno set. facts, seek and read each
 * answer their failure value when no file is open. The write time goes from FILETIME ticks to the
 * system clock and then to the filesystem clock.
 */
#include <windows.h>

#include <cerrno>
#include <chrono>

#include "platform/shared_input_file.hpp"
#include "platform/windows/long_path.hpp"

namespace quarn {

namespace {

// FILETIME counts 100 ns steps since 1601-01-01; the system clock counts from 1970-01-01.
constexpr std::int64_t kFileTimeToUnix = 116444736000000000LL;

std::filesystem::file_time_type file_time(const FILETIME& ft) {
    // Joins the two 32-bit halves into one tick count. The high half is cast before the shift so
    // that its bits are not lost.
    std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    // Moving the epoch turns FILETIME ticks into system-clock ticks. A write time before 1970
    // comes out negative.
    std::chrono::sys_time<Ticks> written(Ticks(ticks - kFileTimeToUnix));
    return std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
        std::chrono::file_clock::from_sys(written));
}

// errno as the C library's own open would set it, for the readers that report it.
int errno_of(DWORD error) {
    // Only the not-found and refused cases get their own errno; every other Win32 error reads as
    // EIO.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        default: return EIO;
    }
}

}  // namespace

SharedInputFile::~SharedInputFile() = default;

bool SharedInputFile::open(const std::filesystem::path& path) {
    (void)file_.close();
    HANDLE h = CreateFileW(win::long_path(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return false;
    }
    file_.reset(h);
    return true;
}

std::optional<FileFacts> SharedInputFile::facts() const {
    BY_HANDLE_FILE_INFORMATION info;
    // The is_open check runs first, so a closed file answers none without a system call.
    if (!file_.is_open() || !GetFileInformationByHandle(static_cast<HANDLE>(file_.get()), &info)) return std::nullopt;
    std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return FileFacts{size, file_time(info.ftLastWriteTime)};
}

bool SharedInputFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return file_.is_open() && SetFilePointerEx(static_cast<HANDLE>(file_.get()), to, nullptr, FILE_BEGIN);
}

std::ptrdiff_t SharedInputFile::read(char* buffer, std::size_t size) {
    // ReadFile takes a DWORD count, so a request above 0x40000000 bytes (1 GiB) reads at most that
    // much and returns a short count. At end of file the result is 0, not -1.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!file_.is_open() || !ReadFile(static_cast<HANDLE>(file_.get()), buffer, chunk, &got, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(got);
}

}  // namespace quarn
