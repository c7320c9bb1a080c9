#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_faults.hpp"
#include "platform/output_file.hpp"

namespace quarn {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto err = file_fault(FileCall::rename, to)) return err;
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::is_open() const { return fd_ >= 0; }

std::error_code OutputFile::create(const std::filesystem::path& path) {
    close();
    path_ = path;
    written_ = false;
    if (auto err = file_fault(FileCall::create_file, path)) return err;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return last_error();
    // Tells remove_unused_file that the file is being written; advisory, so nothing else is kept out.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    return {};
}

std::error_code OutputFile::write(std::string_view bytes) {
    // Only the first write of the file asks, so a test's count does not depend on how the bytes were cut.
    if (!bytes.empty() && !written_) {
        if (auto err = file_fault(FileCall::write, path_)) return err;
        written_ = true;
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code OutputFile::sync() {
    if (auto err = file_fault(FileCall::sync, path_)) return err;
    if (::fsync(fd_) != 0) return last_error();
    return {};
}

std::error_code OutputFile::close() {
    if (fd_ < 0) return {};
    if (auto err = file_fault(FileCall::close, path_)) return err;
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return last_error();
    return {};
}

}  // namespace quarn
