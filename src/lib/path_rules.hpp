#pragma once
// The rules for names and paths that the page passes. A value that breaks them is refused before anything is
// read, created, removed, downloaded or run.

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

// An instance id or a backup item name: one plain folder name, not empty, not "." or "..", and without
// `\`, `/` or `:`.
bool is_plain_name(std::string_view name);

// The name, or "invalid instance id: NAME" / "invalid item name: NAME".
Result<void> check_instance_id(std::string_view id);
Result<void> check_item_name(std::string_view name);

// Whether the path lies inside the folder: its leading components are the folder's (compared as the
// system compares names), it has at least one more, and none of its components is "..". Purely lexical.
bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The page's path text read as a path inside the data folder, or "path outside the launcher folder: TEXT".
Result<std::filesystem::path> data_path_from_page(std::string_view text);

}  // namespace quarn
