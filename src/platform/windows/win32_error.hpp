#pragma once
// A Win32 error as an error code. A file or folder that is not there is std::errc::no_such_file_or_directory,
// which the callers compare against; every other error keeps its Win32 code and so the system's own text.

#include <windows.h>

#include <system_error>

namespace quarn::win {

inline bool is_not_found(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

inline std::error_code error_of(DWORD error) {
    if (is_not_found(error)) return std::make_error_code(std::errc::no_such_file_or_directory);
    return {static_cast<int>(error), std::system_category()};
}

}  // namespace quarn::win
