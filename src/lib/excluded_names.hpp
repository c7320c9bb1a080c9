#pragma once
// The two top-level names of a game folder that belong to the pack, not the player: the page never lists
// them, and backups and restores leave them out. Compared byte for byte, letter case included ("Mods" is
// the player's).

#include <string_view>

namespace quarn {

inline bool is_excluded_name(std::string_view name) { return name == "mmc-pack.json" || name == "mods"; }

}  // namespace quarn
