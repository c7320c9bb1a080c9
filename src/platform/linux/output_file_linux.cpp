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

bool OutputFile::is_open() const { return file_.is_open(); }

std::error_code OutputFile::create(const std::filesystem::path& path) {
    (void)close();
    path_ = path;
    written_ = false;
    if (auto err = file_fault(FileCall::create_file, path)) return err;
    file_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file_.is_open()) return last_error();
    // Tells remove_unused_file that the file is being written; advisory, so nothing else is kept out.
    ::flock(file_.get(), LOCK_EX | LOCK_NB);
    return {};
}

std::error_code OutputFile::write(std::string_view bytes) {
    // Only the first write of the file asks, so a test's count does not depend on how the bytes were cut.
    if (!bytes.empty() && !written_) {
        if (auto err = file_fault(FileCall::write, path_)) return err;
        written_ = true;
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(file_.get(), bytes.data(), bytes.size());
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
    if (::fsync(file_.get()) != 0) return last_error();
    return {};
}

std::error_code OutputFile::close() {
    if (!file_.is_open()) return {};
    // A failed close leaves no descriptor open either, so it goes also when the fault seam answers an error.
    std::error_code fault = file_fault(FileCall::close, path_);
    std::error_code closed = file_.close();
    return fault ? fault : closed;
}

}  // namespace quarn
