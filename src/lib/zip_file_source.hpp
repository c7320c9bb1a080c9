#pragma once
// Opening an archive file with libzip while clearing the language-encoding flag (bit 11) of chosen headers.
// libzip refuses the whole archive when a name flagged UTF-8 is not valid UTF-8; callers that decode the
// names themselves clear the flag of those headers so that libzip reads such a name as code page 437.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <zip.h>

#include "lib/result.hpp"

namespace quarn {

// The owners of libzip's handles: an archive opened for reading (discarded, never written back) and an entry
// opened in it.
struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipEntryFile = std::unique_ptr<zip_file_t, ZipEntryCloser>;

// Opens `archive` read-only. `flag_offsets` are file offsets of two-byte general-purpose flag fields whose
// bit 11 libzip does not see; every other byte is read as it is, entry data is streamed from the file.
// Answers the open archive or libzip's text ("Not a zip archive", ...).
Result<ZipArchive> open_zip_without_utf8_flags(const std::filesystem::path& archive,
                                           std::vector<std::uint64_t> flag_offsets);

// The same, with libzip's own error in `error` on failure (no archive), for callers that word it themselves;
// the caller ends `error` with zip_error_fini. The file is read through the platform's reader, so a long path
// opens on Windows too (libzip's own file reader takes only short ones there).
ZipArchive open_zip_file(const std::filesystem::path& archive, std::vector<std::uint64_t> flag_offsets,
                         zip_error_t& error);

}  // namespace quarn
