#include "lib/instance_dirs.hpp"

#include "lib/data_dir.hpp"
#include "lib/marker_file.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

namespace quarn {

std::filesystem::path id_entry(IdFolder folder, std::string_view id) {
    return launcher_data_dir() / id_folder_name(folder) / path_from_text(id);
}

std::filesystem::path instance_dir(std::string_view id) { return id_entry(IdFolder::instances, id); }

std::filesystem::path game_folder_of(const std::filesystem::path& instance_folder) {
    auto game = instance_folder / "minecraft";
    // A file named minecraft counts too: the rule asks only whether the path exists.
    return path_exists(game) ? game : instance_folder;
}

std::filesystem::path instance_game_dir(std::string_view id) { return game_folder_of(instance_dir(id)); }

std::filesystem::path backup_dir(std::string_view id) { return id_entry(IdFolder::backups, id); }

std::filesystem::path unfinished_instance_marker(std::string_view id) {
    return id_entry(IdFolder::instances_unfinished, id);
}

bool instance_unfinished(std::string_view id) { return has_marker(unfinished_instance_marker(id)); }

bool instance_installed(std::string_view id) {
    // A file in place of the folder, or one that cannot be listed, counts as not installed.
    std::vector<FolderEntry> entries;
    if (list_folder(instance_dir(id), entries)) return false;
    return !entries.empty() && !instance_unfinished(id);
}

namespace {
std::filesystem::path removal_marker(std::string_view id) {
    return id_entry(IdFolder::instances_removing, id);
}
}  // namespace

std::error_code remove_instance_folder(std::string_view id) {
    if (auto err = set_marker(removal_marker(id))) return err;
    if (auto err = remove_tree(instance_dir(id))) return err;
    return clear_marker(removal_marker(id));
}

bool instance_removal_cut_short(std::string_view id) { return has_marker(removal_marker(id)); }

}  // namespace quarn
