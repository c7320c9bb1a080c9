#pragma once
// SHA-1 of byte strings and files, on the platform's digest.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sha1.hpp"

namespace quarn {

std::string sha1_hex(std::string_view bytes);
// The digest of a file's content, or none when it cannot be read.
std::optional<std::string> file_sha1_hex(const std::filesystem::path& path);

// Compares two hexadecimal digests without regard to letter case.
bool same_digest(std::string_view a, std::string_view b);

}  // namespace quarn
