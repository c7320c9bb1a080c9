#pragma once
// Builds zip archives for tests with libzip: make_zip(dir / "a.zip", {{"../evil.txt", "x"}}).

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool utf8_flag = true;  // false: the name's bytes are stored as code page 437, without the UTF-8 flag
    bool stored = false;    // true: no compression, so the data's bytes appear as they are in the file
};

// Writes the archive (replacing any file there) and answers its path. Throws when libzip fails.
std::filesystem::path make_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// Replaces every occurrence of `from` in the file's bytes with `to` (same length): damages names or data.
void patch_bytes(const std::filesystem::path& file, const std::string& from, const std::string& to);

}  // namespace quarn::test
