#include <windows.h>

#include "platform/file_copy.hpp"
#include "platform/file_faults.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/read_only.hpp"

namespace quarn {

namespace {
bool is_read_only(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
}  // namespace

std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring source = win::long_path(from);
    const std::wstring target = win::long_path(to);
    // CopyFileW refuses to replace a read-only or hidden file.
    auto err = win::past_read_only(
        to, false,
        [&]() -> std::error_code {
            if (auto err = file_fault(FileCall::copy, to)) return err;
            if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
                return {static_cast<int>(GetLastError()), std::system_category()};
            return {};
        },
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    if (err) return err;
    // A read-only file copied is read-only again, as Windows's own copy leaves it (not every system's does).
    DWORD copied = GetFileAttributesW(target.c_str());
    if (is_read_only(GetFileAttributesW(source.c_str())) && !is_read_only(copied) && copied != INVALID_FILE_ATTRIBUTES)
        return win::set_attributes(to, copied | FILE_ATTRIBUTE_READONLY);
    return {};
}

}  // namespace quarn
