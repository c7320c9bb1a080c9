#pragma once
// The game and Forge versions of an instance, from the mmc-pack.json at the top of its folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

inline constexpr const char* kDefaultGameVersion = "1.20.1";
inline constexpr const char* kDefaultForgeVersion = "47.4.10";

struct PackVersions {
    std::string minecraft = kDefaultGameVersion;
    std::string forge = kDefaultForgeVersion;
};

// Walks `components`: an object whose `uid` is "net.minecraft" sets the game version to its string `version`,
// "net.minecraftforge" the Forge version; a later match overwrites an earlier one; everything else is skipped.
// A document that is not JSON, or lacks that shape, leaves the defaults. Never fails.
PackVersions read_pack_versions_text(std::string_view document);

// The same for <instance folder>/mmc-pack.json; a missing, unreadable or non-UTF-8 file leaves the defaults.
PackVersions read_pack_versions(const std::filesystem::path& instance_dir);

}  // namespace quarn
