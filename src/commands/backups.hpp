#pragma once
// One backup per instance, "backups/<id>" in the data folder: a copy of the top-level entries of the game
// folder except mmc-pack.json and mods. A new backup is built beside the old one and takes its place only
// when complete, so a failed backup leaves the previous one as it was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace quarn {

// Copies a file, or a folder tree (links followed), replacing files at the destination and merging into
// existing folders. Stops at the first error.
Result<void> copy_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

// Each answers the number of top-level entries copied; 0 without touching anything when there is no game
// folder (backups) or no backup (restore).
Result<std::uint64_t> backup_instance(std::string instance_id);
Result<std::uint64_t> backup_selected(std::string instance_id, std::vector<std::string> items);
// Copies the backup over the game folder, deleting nothing; the backup stays.
Result<std::uint64_t> restore_backup(std::string instance_id);

}  // namespace quarn
