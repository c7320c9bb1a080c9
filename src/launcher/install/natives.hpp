#pragma once
// The native libraries of a game version: every natives jar of the game's and Forge's lists (merged by name, the
// game's entry first) for our platform's key is fetched into the libraries cache and unpacked into
// natives_dir()/<game version>. Nothing here fails the installation: download and unpack errors are dropped.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/install/game_platform.hpp"
#include "launcher/progress/progress_tracker.hpp"
#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

// Unpacks every entry of the archive into the folder (with the entry-path guard), replacing same-named files.
using ZipExtractor = std::function<Result<void>(const std::filesystem::path& archive, const std::filesystem::path& folder)>;

// The folder the game's natives are unpacked into.
std::filesystem::path natives_folder(const std::string& game_version);

// Step 6 of the tracker: "active", "Распаковка native библиотек..." at 70 (indeterminate), one
// "Нативные библиотеки: {i}/{N}" per kept entry with a string classifier (70 to 75), then "done".
void install_natives(const std::vector<json>& game_libraries, const std::vector<json>& forge_libraries,
                     const std::string& game_version, ProgressTracker& tracker, const GamePlatform& platform,
                     const ZipExtractor& extract);

}  // namespace quarn
