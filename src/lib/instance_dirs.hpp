#pragma once
// Where an instance and its backup live, and what the disk says of the instance. None of these applies the
// instance-id rule: callers check the id with check_instance_id first. Each is computed anew from the data
// folder; none but remove_instance_folder changes anything.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "lib/id_folders.hpp"

namespace quarn {

// The data folder, then the folder's name, then the id: every entry of an id lives at one of these.
std::filesystem::path id_entry(IdFolder folder, std::string_view id);

// The data folder, then "instances", then the id.
std::filesystem::path instance_dir(std::string_view id);

// The instance folder joined with "minecraft" when anything of that name exists there, else the instance
// folder itself. Decided from the disk at every call. Never fails.
std::filesystem::path game_folder_of(const std::filesystem::path& instance_folder);
// game_folder_of(instance_dir(id)).
std::filesystem::path instance_game_dir(std::string_view id);

// The data folder, then "backups", then the id.
std::filesystem::path backup_dir(std::string_view id);

// While an extraction into the instance folder (with the restore of a backup it owes) or the folder's removal
// has not completed, the pack's record (lib/pack_state.hpp) says so: such an instance is not installed,
// whatever its folder holds. A record that cannot be read counts as unfinished.
bool instance_unfinished(std::string_view id);

// The instance folder can be listed, holds at least one item, and is not unfinished.
bool instance_installed(std::string_view id);

// Removes the instance folder with everything in it (links inside as links, their targets untouched). The
// system's error on failure, what was removed staying removed: callers mark the pack unfinished first.
std::error_code remove_instance_folder(std::string_view id);

}  // namespace quarn
