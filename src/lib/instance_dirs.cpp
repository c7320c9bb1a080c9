#include "lib/instance_dirs.hpp"

#include "lib/data_dir.hpp"
#include "lib/marker_file.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

namespace quarn {

std::filesystem::path instance_dir(std::string_view id) {
    return launcher_data_dir() / "instances" / path_from_text(id);
}

std::filesystem::path game_folder_of(const std::filesystem::path& instance_folder) {
    auto game = instance_folder / "minecraft";
    // A file named minecraft counts too: the rule asks only whether the path exists.
    return path_exists(game) ? game : instance_folder;
}

std::filesystem::path instance_game_dir(std::string_view id) { return game_folder_of(instance_dir(id)); }

std::filesystem::path backup_dir(std::string_view id) { return launcher_data_dir() / "backups" / path_from_text(id); }

std::filesystem::path unfinished_instance_marker(std::string_view id) {
    return launcher_data_dir() / "instances-unfinished" / path_from_text(id);
}

bool instance_unfinished(std::string_view id) { return has_marker(unfinished_instance_marker(id)); }

bool instance_installed(std::string_view id) {
    // A file in place of the folder, or one that cannot be listed, counts as not installed.
    std::vector<FolderEntry> entries;
    if (list_folder(instance_dir(id), entries)) return false;
    return !entries.empty() && !instance_unfinished(id);
}

}  // namespace quarn
