/*
 * Unpacks the native libraries of one game version for the given platform. install_natives merges
 * the game and Forge lists, keeps the entries natives_filter accepts for the platform's key, and
 * hands each one with a string classifier to place_natives_jar. place_natives_jar fetches the
 * classifier jar into the libraries cache and unpacks it into the version's natives folder. A
 * coordinate or path that cannot be used, a failed download or a failed unpack is passed over
 * without a word. The step goes "active" before the loop and "done" after it, whatever happened to
 * each entry.
 */
#include "launcher/install/natives.hpp"

#include <fmt/format.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/downloads.hpp"
#include "launcher/install/json_members.hpp"
#include "launcher/install/libraries.hpp"
#include "lib/path_rules.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnpackingNatives = "Распаковка native библиотек...";
constexpr const char* kNativesProgress = "Нативные библиотеки: {}/{}";

// Fetches the jar when missing (candidates one after another, failures dropped) and unpacks it when present.
void place_natives_jar(const json& entry, const std::string& classifier, const fs::path& folder,
                       ProgressTracker& tracker, const ZipExtractor& extract) {
    // The classifier becomes a fourth coordinate part: name "g:art:1.0" with classifier "cls"
    // gives "g:art:1.0:cls", whose maven path ends in art-1.0-cls.
    const std::string coordinate = fmt::format("{}:{}", library_name(entry), classifier);
    auto relative = maven_path(coordinate);
    if (!relative) return;
    auto jar = library_file_path(libraries_dir(), *relative);
    if (!jar) return;
    const FileCheck check = library_file_check(entry, *relative, classifier);
    // The check comes from the classifier's own record, so a cached jar that matches it skips the
    // network entirely.
    if (!cached_file_usable(*jar, check)) {
        for (const auto& url : library_url_candidates(entry, *relative))
            if (download_to_file(url, *jar, tracker, check)) break;
    }
    // This tests the disk, not the download result, so a jar that was already cached is unpacked
    // too; the extractor's Result is discarded.
    if (path_exists(*jar)) (void)extract(*jar, folder);
}

}  // namespace

// For example, version "1.12.2" gives natives_dir()/1.12.2.
fs::path natives_folder(const std::string& game_version) { return natives_dir() / game_version; }

void install_natives(const std::vector<json>& game_libraries, const std::vector<json>& forge_libraries,
                     const std::string& game_version, ProgressTracker& tracker, const GamePlatform& platform,
                     const ZipExtractor& extract) {
    // When both lists share a name, the game's entry wins.
    const auto merged = merge_libraries_by_name(game_libraries, forge_libraries);
    tracker.set_status(kStepNatives, StepStatus::active);
    tracker.emit(kUnpackingNatives, kLaunchSteps[kStepNatives].from, true);

    // The folder must exist before the first extraction writes into it.
    const fs::path folder = natives_folder(game_version);
    ensure_dir(folder);

    std::vector<const json*> kept;
    for (const auto& entry : merged)
        if (natives_filter(platform.natives_key, entry)) kept.push_back(&entry);
    const std::size_t total = kept.empty() ? 1 : kept.size();

    std::size_t position = 0;
    for (const json* entry : kept) {
        // The position counts every kept entry, including those skipped below. With three kept
        // entries where the second has no string classifier, the reports are 1/3 and then 3/3.
        ++position;
        // natives_filter already proved that `natives` is an object holding the key, so the member
        // exists; its value may still not be a string.
        const std::string* classifier = json_string_member(*json_member(*entry, "natives"), platform.natives_key);
        if (!classifier) continue;
        place_natives_jar(*entry, *classifier, folder, tracker, extract);
        tracker.report_step(kStepNatives, fmt::format(kNativesProgress, position, total), position, total);
    }
    // The step is marked done even when every jar failed.
    tracker.set_status(kStepNatives, StepStatus::done);
}

}  // namespace quarn
