#pragma once
// Where an instance and its backup live. None of these applies the instance-id rule: callers check the id
// with check_instance_id first. Each is computed anew from the data folder; none creates anything.

#include <filesystem>
#include <string_view>

namespace quarn {

// The data folder, then "instances", then the id.
std::filesystem::path instance_dir(std::string_view id);

// The instance folder joined with "minecraft" when anything of that name exists there, else the instance
// folder itself. Decided from the disk at every call. Never fails.
std::filesystem::path game_folder_of(const std::filesystem::path& instance_folder);
// game_folder_of(instance_dir(id)).
std::filesystem::path instance_game_dir(std::string_view id);

// The data folder, then "backups", then the id.
std::filesystem::path backup_dir(std::string_view id);

// Present while an extraction into the instance folder has not completed: such an instance is not installed,
// whatever its folder holds. Beside "instances", so no id can name it.
std::filesystem::path unfinished_instance_marker(std::string_view id);
bool instance_unfinished(std::string_view id);

}  // namespace quarn
