/*
 * Reads a file through one descriptor: open replaces any earlier file, facts gives size and
 * last-write time from fstat, seek sets an absolute offset, and read returns a byte count or -1.
 * On a closed file, facts, seek and read each fail without touching a descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/shared_input_file.hpp"

namespace quarn {

SharedInputFile::~SharedInputFile() = default;

bool SharedInputFile::open(const std::filesystem::path& path) {
    (void)file_.close();  // before the open, so errno is the open's
    file_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file_.is_open();
}

std::optional<FileFacts> SharedInputFile::facts() const {
    struct stat st;
    if (!file_.is_open() || ::fstat(file_.get(), &st) != 0) return std::nullopt;
    // Keeps nanosecond precision, so 5 s and 250 ns become 5000000250 ns since the epoch, before
    // conversion to file_clock and its duration.
    auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    std::chrono::sys_time<std::chrono::nanoseconds> written(since_epoch);
    return FileFacts{static_cast<std::uint64_t>(st.st_size),
                     std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
                         std::chrono::file_clock::from_sys(written))};
}

bool SharedInputFile::seek(std::uint64_t offset) {
    return file_.is_open() && ::lseek(file_.get(), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

std::ptrdiff_t SharedInputFile::read(char* buffer, std::size_t size) {
    if (!file_.is_open()) return -1;
    for (;;) {
        auto n = ::read(file_.get(), buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

}  // namespace quarn
