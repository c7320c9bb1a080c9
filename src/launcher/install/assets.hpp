#pragma once
// The asset index of a game version and its content-addressed objects. Nothing here fails the installation:
// a failed index fetch skips the objects, a failed object stays missing for the next launch.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "launcher/install/downloads.hpp"
#include "launcher/progress/progress_tracker.hpp"
#include "lib/http_client.hpp"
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

// What the asset step works from: whether the index arrived, its text as written back, and for each entry (in
// byte order of the names) the object it needs, with whether the cache holds it already.
struct AssetPlan {
    struct Object {
        std::string url;
        std::filesystem::path path;
        FileCheck check;
        bool cached = false;
    };
    bool fetched = false;
    std::string text;
    std::vector<Object> objects;                           // one per distinct hash
    std::vector<std::optional<std::size_t>> entry_object;  // none: an entry without a usable hash
};

// Fetches the index and checks the cache for each object; a raised cancellation answers an empty plan.
AssetPlan plan_assets(const std::string& index_url, const Cancellation* cancellation = nullptr);

// The plan worked out ahead on a thread of its own, with the connection pool of the thread that made it: a
// launch has it done while the Forge installer runs. Sends nothing when the document names no index.
class AssetsAhead {
public:
    explicit AssetsAhead(const json& version_document);
    // A plan nobody took is cancelled (its request in flight ends at once) and waited for.
    ~AssetsAhead();
    AssetsAhead(const AssetsAhead&) = delete;
    AssetsAhead& operator=(const AssetsAhead&) = delete;

    // Waits for the plan.
    AssetPlan take();

private:
    Cancellation cancellation_;
    AssetPlan plan_;
    std::thread thread_;
};

// Step 7: "Загрузка ассетов..." at 75 (indeterminate), the missing objects fetched through a transfer window,
// "Ассеты: {done}/{total}" once every entry of each ten has ended (75 to 95), then "done" and "Загрузка
// завершена" at 96. Answers the asset index id. With `ahead`, the index and the cache checks are its plan.
std::string install_assets(const json& version_document, const std::string& game_version, ProgressTracker& tracker,
                           AssetsAhead* ahead = nullptr);

}  // namespace quarn
