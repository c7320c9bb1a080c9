#pragma once
// Reads one entry of a zip archive from disk (the central directory, then only that entry is decompressed), or
// checks a whole archive.

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kZipEntryNotFound = "specified file not found in archive";

// The entry named exactly `name` as UTF-8 text, its checksum verified. Fails with an I/O text (the archive cannot
// be opened or read, the data fails its checksum or is not UTF-8), "invalid Zip archive: {reason}",
// "unsupported Zip archive: {reason}", or "specified file not found in archive".
Result<std::string> read_zip_entry_text(const std::filesystem::path& archive, std::string_view name);

// Whether the archive is whole: it opens as a zip and every entry decompresses and passes its checksum.
// Fails with the first text read_zip_entry_text would give for it.
Result<void> check_zip_archive(const std::filesystem::path& archive);

}  // namespace quarn
