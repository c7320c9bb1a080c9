#pragma once
// Unpacking zip archives with the entry-path guard, shared by pack archives and natives jars.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace quarn {

inline constexpr const char* kUnsafeEntryPath = "unsafe zip entry path";

// The entry-path guard: false for a name holding NUL, starting with a drive prefix ("C:") or a separator,
// or whose ".." components climb above its start (`\` and `/` both separate).
bool is_safe_entry_name(std::string_view name);

// An entry name as the zip format reads it: UTF-8 when the language-encoding flag (bit 11) is set (bad
// sequences become U+FFFD), else code page 437.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

// One entry name of the central directory as its bytes stand, with the header's general-purpose flags.
struct RawName {
    std::uint16_t flags = 0;
    std::string bytes;
    std::uint64_t flags_at = 0;  // offset in the archive of the central header's flag field
};

// The central directory's names in order, read by hand rather than by libzip, whose name API stops at a NUL
// byte and puts a Unicode extra field in place of the header's own name. Reads zip64 records too. Any
// archive that does not hold together (no end record, a directory or header past the end) answers
// "Zip archive inconsistent". It reads untrusted bytes: fuzz/zip_names_fuzz.cpp runs it over whole archives.
Result<std::vector<RawName>> read_raw_names(std::istream& archive);

// Unpacks every entry, in central-directory order, below `target`: names ending in `/` or `\` become folders,
// the rest files (folders created on the way, existing files replaced). A name's "." and ".." are resolved as
// text, so a link already in the target never decides where ".." leads. Checks each entry's CRC-32. Stops at
// the first failure with its text ("unsafe zip entry path" for a refused name); what was unpacked before
// stays. Never deletes anything, the archive included.
Result<void> extract_zip_to(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace quarn
