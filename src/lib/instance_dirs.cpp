#include "lib/instance_dirs.hpp"

#include "lib/data_dir.hpp"
#include "lib/pack_state.hpp"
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

bool instance_unfinished(std::string_view id) {
    auto state = read_pack_state(id);
    return !state || state->game == PackState::Game::unfinished;
}

bool instance_installed(std::string_view id) {
    // A file in place of the folder, or one that cannot be listed, counts as not installed.
    std::vector<FolderEntry> entries;
    if (list_folder(instance_dir(id), entries)) return false;
    return !entries.empty() && !instance_unfinished(id);
}

std::error_code remove_instance_folder(std::string_view id) { return remove_tree(instance_dir(id)); }

}  // namespace quarn
