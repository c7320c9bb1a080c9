/*
 * Linux close for NativeFile: calling it again, or on a file never opened, returns no error.
 */
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/native_file.hpp"

namespace quarn {

std::error_code NativeFile::close() {
    const int fd = std::exchange(handle_, kNone);
    if (fd == kNone || ::close(fd) == 0) return {};
    return {errno, std::generic_category()};
}

}  // namespace quarn
