#pragma once
// What a pack holds on disk, as a test compares it: every entry by its path and its bytes.

#include <filesystem>
#include <map>
#include <string>

#include "temp_dir.hpp"

namespace quarn::test {

using Files = std::map<std::string, std::string>;

// Every entry below the folder but folders, by its path relative to it (with '/'): a file by its bytes, a
// link by its target, anything else by its kind. Nothing for a folder that is not there.
inline Files files_below(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    Files out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto own = it->symlink_status(ec);
        if (ec || own.type() == fs::file_type::directory) continue;
        auto name = fs::relative(it->path(), folder).generic_string();
        if (own.type() == fs::file_type::regular) out[name] = read_file(it->path());
        else if (own.type() == fs::file_type::symlink) out[name] = "link to " + fs::read_symlink(it->path(), ec).string();
        else out[name] = "an entry that is neither a file nor a folder";
    }
    return out;
}

// How `got` differs from `want`, one path a line; empty when they are the same.
inline std::string files_diff(const Files& want, const Files& got) {
    std::string out;
    for (const auto& [name, bytes] : want) {
        auto it = got.find(name);
        if (it == got.end()) out += "\n  missing: " + name;
        else if (it->second != bytes) out += "\n  changed: " + name + " holds \"" + it->second + "\", not \"" + bytes + "\"";
    }
    for (const auto& [name, bytes] : got)
        if (!want.count(name)) out += "\n  extra: " + name;
    return out;
}

}  // namespace quarn::test
