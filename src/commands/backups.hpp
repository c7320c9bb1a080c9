#pragma once
// One backup per instance, "backups/<id>" in the data folder: a copy of the top-level entries of the game
// folder except mmc-pack.json and mods. A new backup is built beside the old one and takes its place only
// when complete, so a failed backup leaves the previous one as it was.
//
// Two marks beside "backups", decided from the disk alone, so a restart or a second window changes nothing:
// a backup is current ("backups-current") from the moment it stands complete until a launch of the instance,
// a completed extraction or restore, or a new backup; it is owed ("backups-unrestored") when the instance is
// deleted while its backup is current, and stays owed while the instance folder is gone or unfinished, until
// an extraction has brought it back.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/result.hpp"

namespace quarn {

// Copies a file, or a folder tree (links followed), replacing files at the destination and merging into
// existing folders. Stops at the first error.
Result<void> copy_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

// Each answers the number of top-level entries copied now. A backup still owed is kept as it is, counts as
// current again and is answered with the number of its entries; without a game folder and nothing owed,
// 0 and nothing touched. Otherwise a new backup always replaces the previous one.
Result<std::uint64_t> backup_instance(std::string instance_id);
Result<std::uint64_t> backup_selected(std::string instance_id, std::vector<std::string> items);
// Copies the backup over the game folder, deleting nothing; the backup stays. 0 without a backup. Once every
// entry is back the backup is no longer current, and no longer owed unless the instance is unfinished (the
// extraction under way then restores it itself).
Result<std::uint64_t> restore_backup(std::string instance_id);

// Whether a backup is owed to the instance. A mark found beside an installed, finished instance, or without
// the backup, is stale and is dropped here.
Result<bool> backup_owed(std::string_view instance_id);
// The player may change the game folder from now on (a launch): the backup no longer holds what they have.
std::error_code end_current_backup(std::string_view instance_id);
// Before an instance is removed: a current backup becomes owed and no longer current; any other is owed
// nothing (a reinstall or a clean update keeps none of the player's files).
std::error_code owe_current_backup(std::string_view instance_id);
// Once every entry of an extraction is out: restores an owed backup, then lets the instance count as
// finished, its backup neither owed nor current. On failure (the system's text) the instance stays
// unfinished and the backup owed.
Result<void> complete_extraction(std::string_view instance_id);

}  // namespace quarn
