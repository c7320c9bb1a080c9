/*
 * Retries a file operation once after clearing the attributes that made Windows refuse it, so the
 * usual path costs a single attempt. set_attributes passes through the fault seam before the
 * system call, so tests can make it fail. past_read_only uses set_attributes both to clear the
 * attributes and to put them back after a second refusal.
 */
#include "platform/windows/read_only.hpp"

#include "platform/file_faults.hpp"
#include "platform/windows/long_path.hpp"
#include "platform/windows/win32_error.hpp"

namespace quarn::win {

std::error_code set_attributes(const std::filesystem::path& path, DWORD attributes) {
    if (auto err = file_fault(FileCall::set_attributes, path)) return err;
    if (!SetFileAttributesW(long_path(path).c_str(), attributes)) return error_of(GetLastError());
    return {};
}

std::error_code past_read_only(const std::filesystem::path& path, bool folder,
                               const std::function<std::error_code()>& attempt, DWORD refusing) {
    auto err = attempt();
    // Only access denied leads to a retry. Success, and every other error, is returned as it came.
    if (err != std::error_code(ERROR_ACCESS_DENIED, std::system_category())) return err;
    DWORD attributes = GetFileAttributesW(long_path(path).c_str());
    // No retry when the attributes cannot be read, when none of the refusing ones is set, or when
    // the entry is a file where a folder was expected (or the reverse).
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & refusing) == 0 ||
        ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return err;
    DWORD cleared = attributes & ~refusing;
    if (auto fault = set_attributes(path, cleared == 0 ? FILE_ATTRIBUTE_NORMAL : cleared)) return fault;
    err = attempt();
    // Still there (in use, say): as it was.
    if (err) set_attributes(path, attributes);
    return err;
}

}  // namespace quarn::win
