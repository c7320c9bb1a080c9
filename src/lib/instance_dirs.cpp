#include "lib/instance_dirs.hpp"

#include <system_error>

#include "lib/data_dir.hpp"
#include "lib/marker_file.hpp"
#include "platform/path_text.hpp"

namespace quarn {

std::filesystem::path instance_dir(std::string_view id) {
    return launcher_data_dir() / "instances" / path_from_text(id);
}

std::filesystem::path instance_game_dir(std::string_view id) {
    auto folder = instance_dir(id);
    auto game = folder / "minecraft";
    std::error_code ec;
    // A file named minecraft counts too: the rule asks only whether the path exists.
    if (std::filesystem::exists(game, ec)) return game;
    return folder;
}

std::filesystem::path backup_dir(std::string_view id) { return launcher_data_dir() / "backups" / path_from_text(id); }

std::filesystem::path unfinished_instance_marker(std::string_view id) {
    return launcher_data_dir() / "instances-unfinished" / path_from_text(id);
}

bool instance_unfinished(std::string_view id) { return has_marker(unfinished_instance_marker(id)); }

}  // namespace quarn
