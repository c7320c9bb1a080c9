#pragma once
// One backup per instance, "backups/<id>" in the data folder: a copy of the top-level entries of the game
// folder except mmc-pack.json and mods. A new backup is built beside the old one and takes its place only
// when complete, so a failed backup leaves the previous one as it was. A backup counts as unrestored
// (a marker in "backups-unrestored") from the moment it stands complete until a restore of it has
// completed: until then no later backup replaces it, since it holds what the player had before an update
// that did not finish.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace quarn {

// Copies a file, or a folder tree (links followed), replacing files at the destination and merging into
// existing folders. Stops at the first error.
Result<void> copy_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

// Each answers the number of top-level entries copied; 0 without touching anything when there is no game
// folder (backups) or no backup (restore). A backup still unrestored is kept as it is and answered with the
// number of its entries.
Result<std::uint64_t> backup_instance(std::string instance_id);
Result<std::uint64_t> backup_selected(std::string instance_id, std::vector<std::string> items);
// Copies the backup over the game folder, deleting nothing; the backup stays, and counts as restored once
// every entry is back.
Result<std::uint64_t> restore_backup(std::string instance_id);

// The page's update flow backs up, deletes the instance, extracts the new version and then restores the
// backup itself. Any other flow that ends in an extraction (an install, a reinstall, a clean update, an
// update after a failure or a restart) leaves an unrestored backup to the extraction, which restores it
// through this: nothing when no backup is owed or when the running update restores it next.
void note_instance_deleted(std::string_view instance_id);
Result<void> restore_unrestored_backup(std::string_view instance_id);

}  // namespace quarn
