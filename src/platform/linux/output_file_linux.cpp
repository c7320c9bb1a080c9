#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.hpp"

namespace quarn {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::is_open() const { return file_.is_open(); }

std::error_code OutputFile::create(const std::filesystem::path& path) {
    (void)close();
    file_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file_.is_open()) return last_error();
    return {};
}

std::error_code OutputFile::write(std::string_view bytes) {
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
    if (::fsync(file_.get()) != 0) return last_error();
    return {};
}

std::error_code OutputFile::close() { return file_.close(); }

}  // namespace quarn
