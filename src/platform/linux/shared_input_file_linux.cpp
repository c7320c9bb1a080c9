#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/shared_input_file.hpp"

namespace quarn {

SharedInputFile::~SharedInputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SharedInputFile::open(const std::filesystem::path& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

std::optional<FileFacts> SharedInputFile::facts() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    std::chrono::sys_time<std::chrono::nanoseconds> written(since_epoch);
    return FileFacts{static_cast<std::uint64_t>(st.st_size),
                     std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
                         std::chrono::file_clock::from_sys(written))};
}

bool SharedInputFile::seek(std::uint64_t offset) {
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

std::ptrdiff_t SharedInputFile::read(char* buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        auto n = ::read(fd_, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

}  // namespace quarn
