/*
 * Plans and carries out the asset step of an installation. plan_assets fetches the index, keeps
 * its rewritten text, and maps each entry to one object per distinct hash with its cache state;
 * AssetsAhead runs that planning on its own thread, and take joins it. install_assets writes the
 * index atomically, then fetch_asset_objects queues every uncached object in a transfer window and
 * waits for them in entry order. A failed index fetch or object never stops the step.
 */
#include "launcher/install/assets.hpp"

#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/downloads.hpp"
#include "launcher/install/json_members.hpp"
#include "launcher/install/transfer_window.hpp"
#include "lib/atomic_file.hpp"
#include "lib/server_addresses.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoadingAssets = "Загрузка ассетов...";
constexpr const char* kAssetsProgress = "Ассеты: {}/{}";
constexpr const char* kLoadingDone = "Загрузка завершена";

// Only 'A' to 'F' change, so a hash already checked as hexadecimal, such as "AB12", becomes
// "ab12".
std::string lower_hex(std::string_view hash) {
    std::string out(hash);
    for (auto& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Fetches the missing objects of the plan, at most ten at a time, and reports per ten entries once all of them
// have ended.
void fetch_asset_objects(const AssetPlan& plan, ProgressTracker& tracker) {
    // Counts entries, not objects: two names sharing a hash are two entries but one download.
    const std::size_t total = plan.entry_object.size();
    if (total == 0) return;
    TransferWindow window;
    // Indexed like plan.objects; a cached object keeps none and is never waited for.
    std::vector<std::optional<std::size_t>> ticket_of_object(plan.objects.size());
    for (std::size_t i = 0; i < plan.objects.size(); ++i) {
        const AssetPlan::Object& object = plan.objects[i];
        if (object.cached) continue;
        ticket_of_object[i] = window.add(
            [url = object.url, path = object.path, check = object.check, &tracker] {
                download_quietly(url, path, tracker, check);
                return true;
            },
            object.check.size);
    }
    // Entries are walked in order and each waits on its object's ticket, so a report of N means
    // entries 1 to N have ended. Example: 25 entries report at 10, 20 and 25.
    for (std::size_t done = 1; done <= total; ++done) {
        if (const auto& object = plan.entry_object[done - 1])
            if (const auto& ticket = ticket_of_object[*object]) window.wait(*ticket);
        if (done % kAssetReportEvery != 0 && done != total) continue;
        tracker.report_step(kStepAssets, fmt::format(kAssetsProgress, done, total), done, total);
    }
}

}  // namespace

std::string asset_index_id(const json& version_document, const std::string& game_version) {
    const json* index = json_member(version_document, "assetIndex");
    const std::string* id = index ? json_string_member(*index, "id") : nullptr;
    return id ? *id : game_version;
}

// Two characters at least, because the first two name the object's folder in asset_object_path and
// asset_object_url.
bool usable_asset_hash(std::string_view hash) {
    if (hash.size() < 2) return false;
    for (char c : hash)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::optional<fs::path> asset_index_path(const std::string& index_id) {
    // Rejecting these characters keeps the id a single file name inside the indexes folder.
    if (index_id.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    return assets_dir() / "indexes" / fmt::format("{}.json", index_id);
}

// Non-ASCII text stays as UTF-8, and invalid UTF-8 is replaced instead of throwing.
std::string asset_index_text(const json& index) { return index.dump(2, ' ', false, json::error_handler_t::replace); }

fs::path asset_object_path(std::string_view hash) { return asset_object_path(assets_dir() / "objects", hash); }

fs::path asset_object_path(const fs::path& objects_dir, std::string_view hash) {
    // Example: hash "abcd…" goes to objects_dir/ab/abcd….
    return objects_dir / std::string(hash.substr(0, 2)) / std::string(hash);
}

std::string asset_object_url(std::string_view hash) {
    return fmt::format("{}/{}/{}", mojang_resources_host(), hash.substr(0, 2), hash);
}

AssetPlan plan_assets(const std::string& index_url, const Cancellation* cancellation) {
    AssetPlan plan;
    auto index = fetch_json(index_url);
    // A failed fetch answers fetched false, so install_assets writes no index and queues no
    // objects.
    if (!index) return plan;
    plan.text = asset_index_text(*index);
    const json* objects = json_member(*index, "objects");
    // An index without an "objects" object still counts as fetched: its text is written and it has
    // no entries.
    if (objects && objects->is_object()) {
        plan.entry_object.reserve(objects->size());
        std::map<std::string, std::size_t> object_of_hash;  // names sharing a hash share one object
        // Worked out once: a launch checks thousands of cached objects.
        const fs::path objects_dir = assets_dir() / "objects";
        for (auto it = objects->begin(); it != objects->end(); ++it) {  // members in byte order of the names
            // Checked per entry; a cancellation drops everything built so far, fetched included.
            if (cancellation && cancellation->cancelled()) return AssetPlan{};
            // The slot is pushed before the hash is checked, so entry_object has one slot per
            // index member, none for an unusable hash.
            plan.entry_object.emplace_back();
            const std::string* hash = json_string_member(*it, "hash");
            if (!hash || !usable_asset_hash(*hash)) continue;
            // A repeated hash reuses the first object's position; hashes compare as written, so
            // two spellings differing in case make two objects.
            if (auto seen = object_of_hash.find(*hash); seen != object_of_hash.end()) {
                plan.entry_object.back() = seen->second;
                continue;
            }
            AssetPlan::Object object;
            object.check.sha1 = lower_hex(*hash);  // the name is the digest
            // An absent size skips both the cached size check and the downloaded size check.
            object.check.size = json_size_member(*it, "size");
            object.path = asset_object_path(objects_dir, *hash);
            object.url = asset_object_url(*hash);
            // Only existence and size are checked here; the digest is compared only on download.
            object.cached = cached_file_usable(object.path, object.check);
            plan.entry_object.back() = plan.objects.size();
            object_of_hash.emplace(*hash, plan.objects.size());
            plan.objects.push_back(std::move(object));
        }
    }
    plan.fetched = true;
    return plan;
}

AssetsAhead::AssetsAhead(const json& version_document) {
    const json* index_ref = json_member(version_document, "assetIndex");
    const std::string* url = index_ref ? json_string_member(*index_ref, "url") : nullptr;
    // Without a URL no thread starts, and take answers the default plan with fetched false.
    if (!url) return;
    // The constructing thread's pool is captured so the planning requests reuse its connections,
    // and cancellation_ is installed for this thread so the destructor can end a request in
    // flight.
    thread_ = std::thread([this, url = *url, pool = ConnectionPool::current()] {
        UseConnectionPool use(pool);
        UseCancellation cancel_with(&cancellation_);
        plan_ = plan_assets(url, &cancellation_);
    });
}

AssetsAhead::~AssetsAhead() {
    // Cancelling before the join keeps a slow fetch from holding up destruction.
    cancellation_.cancel();
    if (thread_.joinable()) thread_.join();
}

AssetPlan AssetsAhead::take() {
    // Joining first makes plan_ complete before it is moved out.
    if (thread_.joinable()) thread_.join();
    return std::move(plan_);
}

std::string install_assets(const json& version_document, const std::string& game_version, ProgressTracker& tracker,
                           AssetsAhead* ahead) {
    // The id is answered even when the document names no index URL.
    std::string index_id = asset_index_id(version_document, game_version);
    const json* index_ref = json_member(version_document, "assetIndex");
    const std::string* url = index_ref ? json_string_member(*index_ref, "url") : nullptr;
    if (url) {
        tracker.set_status(kStepAssets, StepStatus::active);
        tracker.emit(kLoadingAssets, kLaunchSteps[kStepAssets].from, true);
        const AssetPlan plan = ahead ? ahead->take() : plan_assets(*url);
        if (plan.fetched) {
            if (auto path = asset_index_path(index_id)) {
                ensure_dir(path->parent_path());
                (void)write_file_atomically(*path, plan.text);
            }
            fetch_asset_objects(plan, tracker);
        }
    }
    // The step ends done whether or not the index arrived.
    tracker.set_status(kStepAssets, StepStatus::done);
    tracker.emit(kLoadingDone, kInstalledPercent);
    return index_id;
}

}  // namespace quarn
