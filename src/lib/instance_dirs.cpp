#include "lib/instance_dirs.hpp"

#include "lib/data_dir.hpp"
#include "lib/path_rules.hpp"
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

}  // namespace quarn
