/*
 * Sets handle_ to kNone before closing, so a second close, or a close on a file that was never
 * opened, returns success.
 */
#include <windows.h>

#include <utility>

#include "platform/native_file.hpp"

namespace quarn {

std::error_code NativeFile::close() {
    HANDLE h = std::exchange(handle_, kNone);
    if (h == kNone || CloseHandle(h)) return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace quarn
