#pragma once
// Copying one file with the operating system, with its own error for every failed step: a full disk reads
// as the system's text for it, never as a generic input/output error.

#include <filesystem>
#include <system_error>

namespace quarn {

// Copies the bytes of `from` to `to`, replacing a file there (a read-only one too). On failure a partly
// written `to` may stay.
std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quarn
