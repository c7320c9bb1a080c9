#pragma once
// What an installation put on disk, as the launch needs it to build the game's command line. Plain data: it
// holds no account value, so nothing that only downloads ever sees a token.

#include <filesystem>
#include <string>
#include <vector>

#include "lib/json_read.hpp"

namespace quarn {

struct InstalledGame {
    std::string minecraft_version;
    std::string forge_version;
    std::filesystem::path instance_dir;     // <data folder>/instances/<instance id>
    json forge_document;                    // the Forge version document: main class and argument lists
    std::vector<std::string> classpath;     // native path texts in classpath order
    std::filesystem::path natives_dir;      // the version's natives folder
    std::string asset_index;                // the asset index id the asset step settled on
    std::string main_class;
};

}  // namespace quarn
