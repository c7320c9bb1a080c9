#pragma once
// The rules for names and paths that the page passes. A value that breaks them is refused before anything is
// read, created, removed, downloaded or run. And whether a path names anything at all.

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

// Whether the text holds NUL or another C0 control character. The system would cut a path at a NUL, so
// "..\0x" would name the parent folder; no such text ever reaches a file call.
bool has_control_character(std::string_view text);

// An instance id or a backup item name: one plain folder name, not empty, not "." or "..", and without
// `\`, `/`, `:` or a control character. Nor may it end in a dot or a space (a name of dots and spaces only
// always does): Windows drops those, so "pack." would name "pack" and "..." the folder above.
bool is_plain_name(std::string_view name);

// The name, or "invalid instance id: NAME" / "invalid item name: NAME". Besides the plain-name rule, a name
// that opens an existing entry under another name (a Windows short name, "QUARN-~1" for "quarn-valley") is
// refused, so one pack's id or item never acts on another's files: an id in any folder that holds an entry per
// id, an item in `folder` (the game folder it names an entry of) when one is given.
Result<void> check_instance_id(std::string_view id);
Result<void> check_item_name(std::string_view name, const std::filesystem::path& folder = {});

// Whether the path lies inside the folder: its leading components are the folder's (compared as the
// system compares names), it has at least one more, and none of its components is "..". Purely lexical.
bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The page's path text read as a path inside the data folder, or "path outside the launcher folder: TEXT".
// Besides the lexical rule, the path's parent is checked with its links resolved as far as it exists, so a
// link inside the data folder cannot carry a write or a delete outside it. The last component is not
// resolved: a link there is the file itself (removed as the link, replaced by a download). A text holding a
// control character is refused too. The answer is the path as written, not resolved.
Result<std::filesystem::path> data_path_from_page(std::string_view text);

// Whether anything (a file of any size, a folder) is at the path, links followed; false on any error.
bool path_exists(const std::filesystem::path& path);

}  // namespace quarn
