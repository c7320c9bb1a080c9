#pragma once
// Windows refuses to replace, overwrite or delete a read-only entry (access denied) until its read-only
// attribute is cleared; a game, an archive tool or a player leaves such files in the folders the launcher writes.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <system_error>

namespace quarn::win {

// Changes the attributes of what the path names, asking the fault seam first; the system's error when it cannot.
std::error_code set_attributes(const std::filesystem::path& path, DWORD attributes);

// Runs `attempt` on the entry at `path`. When it is refused with access denied and the entry (a file, or a
// folder when `folder`) has one of the `refusing` attributes, clears them and runs it once more; when that
// fails too, the attributes are put back. Answers the last attempt's error, or the error of clearing them.
std::error_code past_read_only(const std::filesystem::path& path, bool folder,
                               const std::function<std::error_code()>& attempt,
                               DWORD refusing = FILE_ATTRIBUTE_READONLY);

}  // namespace quarn::win
