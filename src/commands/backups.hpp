#pragma once
// One backup per instance, "backups/<id>" in the data folder: a copy of the top-level entries of the game
// folder except mmc-pack.json and mods. A new backup is built beside the old one and takes its place only
// when complete, so a failed backup leaves the previous one as it was.
//
// What the backup is to the pack is in the pack's record (lib/pack_state.hpp), decided from the disk alone, so
// a restart or a second window changes nothing: current from the moment it stands complete until a launch, a
// completed extraction or restore, or a new backup, and only in the process that took it; owed once the game
// folder is deleted after it, until an extraction has brought it back. No backup replaces an owed one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/pack_state.hpp"
#include "lib/result.hpp"

namespace quarn {

// Copies a file, or a folder tree (links followed), replacing files at the destination and merging into
// existing folders. Stops at the first error.
Result<void> copy_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

// Each answers the number of top-level entries copied now. A backup still owed is kept as it is and answered
// with the number of its entries; without a game folder, or with an unfinished one, and nothing owed, 0 and
// nothing touched. Otherwise a new backup always replaces the previous one. Each takes the pack's lock
// (lib/pack_lock.hpp): kPackBusy while another process changes the pack.
Result<std::uint64_t> backup_instance(std::string instance_id);
Result<std::uint64_t> backup_selected(std::string instance_id, std::vector<std::string> items);
// Copies the backup over the game folder, deleting nothing but an entry that is a file where the backup has a
// folder or the reverse; each file is put in place whole. The backup stays. 0 without a backup. Once every
// entry is back the backup is no longer current, and no longer owed unless the instance is unfinished (the
// extraction under way then restores it itself).
Result<std::uint64_t> restore_backup(std::string instance_id);

// The player may change the game folder from now on (a launch): a current backup no longer holds what they
// have. kPackBusy while another process changes the pack.
Result<void> end_current_backup(std::string_view instance_id);
// What the backup is to the pack once its game folder is deleted in `state`: owed when it already was, or
// when this process took it current; otherwise nothing (a reinstall or a clean update keeps none of the
// player's files, and a backup of a flow killed before its delete is not what the player chose now).
PackState::Backup backup_after_delete(std::string_view instance_id, const PackState& state);
// Copies a backup owed in `state` over the game folder, the player's copy winning where the two disagree on
// a file or a folder; the number of entries restored (0 when nothing is owed). The state is not changed.
Result<std::uint64_t> restore_owed_backup(std::string_view instance_id, const PackState& state);

}  // namespace quarn
