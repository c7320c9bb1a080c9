#pragma once
// Opening an archive file with libzip while clearing the language-encoding flag (bit 11) of chosen headers.
// libzip refuses the whole archive when a name flagged UTF-8 is not valid UTF-8; callers that decode the
// names themselves clear the flag of those headers so that libzip reads such a name as code page 437.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <zip.h>

#include "lib/result.hpp"

namespace quarn {

// Opens `archive` read-only. `flag_offsets` are file offsets of two-byte general-purpose flag fields whose
// bit 11 libzip does not see; every other byte is read as it is, entry data is streamed from the file.
// Answers the open archive (close it with zip_discard) or libzip's text ("Not a zip archive", ...).
Result<zip_t*> open_zip_without_utf8_flags(const std::filesystem::path& archive,
                                           std::vector<std::uint64_t> flag_offsets);

}  // namespace quarn
