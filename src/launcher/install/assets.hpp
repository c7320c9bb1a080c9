#pragma once
// The asset index of a game version and its content-addressed objects. Nothing here fails the installation:
// a failed index fetch skips the objects, a failed object stays missing for the next launch.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/progress/progress_tracker.hpp"
#include "lib/json_read.hpp"

namespace quarn {

// The objects are reported per this many entries.
inline constexpr std::size_t kAssetReportEvery = 10;

// `assetIndex`.`id` when it is a string (even empty), else the game version.
std::string asset_index_id(const json& version_document, const std::string& game_version);

// At least two characters, all hexadecimal digits.
bool usable_asset_hash(std::string_view hash);

// assets_dir()/indexes/<id>.json, or none when the id holds '/', '\' or ':'.
std::optional<std::filesystem::path> asset_index_path(const std::string& index_id);
// The index written back: two-space indent, keys in byte order, no line end at the end.
std::string asset_index_text(const json& index);

std::filesystem::path asset_object_path(std::string_view hash);
// The same below a given objects folder.
std::filesystem::path asset_object_path(const std::filesystem::path& objects_dir, std::string_view hash);
std::string asset_object_url(std::string_view hash);

// Step 7: "Загрузка ассетов..." at 75 (indeterminate), the missing objects fetched through a transfer window,
// "Ассеты: {done}/{total}" once every entry of each ten has ended (75 to 95), then "done" and "Загрузка
// завершена" at 96. Answers the asset index id.
std::string install_assets(const json& version_document, const std::string& game_version, ProgressTracker& tracker);

}  // namespace quarn
