#pragma once
// The classpath and main class an installation answers: the libraries of both documents, the jars the Forge
// installer produced, and the Forge document's main class. Nothing here fails.

#include <filesystem>
#include <string>
#include <vector>

#include "lib/json_read.hpp"

namespace quarn {

inline constexpr const char* kDefaultMainClass = "cpw.mods.bootstraplauncher.BootstrapLauncher";
inline constexpr const char* kForgeBuildStamp = "20230612.114412";

// The Forge document's `mainClass` when it is a string, else the default.
std::string forge_main_class(const json& forge_document);

// The five jars the Forge installer produces, in classpath order (whether they exist or not).
std::vector<std::filesystem::path> forge_client_jars(const std::filesystem::path& libraries,
                                                     const std::string& game_version,
                                                     const std::string& forge_version);

// The game's and Forge's library paths in that order, then those of the five Forge jars that exist.
std::vector<std::string> installed_classpath(const std::vector<std::filesystem::path>& game_libraries,
                                             const std::vector<std::filesystem::path>& forge_libraries,
                                             const std::string& game_version, const std::string& forge_version);

}  // namespace quarn
