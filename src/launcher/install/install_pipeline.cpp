/*
 * Runs the install steps in a fixed order against one tracker: the version document, the client
 * jar, the game libraries, the Forge installer, the Forge document and its libraries, then natives
 * and assets. It gathers the results into an InstalledGame. Each step that can fail returns its
 * error at once, so later steps never start. The services argument supplies the installer runner,
 * the zip extractor and the platform; the one-argument overload uses the build's defaults.
 */
#include "launcher/install/install_pipeline.hpp"

#include <fmt/format.h>

#include "launcher/install/assets.hpp"
#include "launcher/install/cache_folders.hpp"
#include "launcher/install/downloads.hpp"
#include "launcher/install/game_classpath.hpp"
#include "launcher/install/libraries.hpp"
#include "launcher/install/version_documents.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoadingManifest = "Загрузка манифеста...";
constexpr const char* kLoadingMinecraft = "Загрузка Minecraft...";
constexpr const char* kMinecraftLoaded = "Minecraft загружен";

// The version folder, its cached document and the client jar.
Result<void> install_client(const InstallRequest& request, const json& document, ProgressTracker& tracker) {
    tracker.set_status(kStepMinecraft, StepStatus::active);
    const auto& range = kLaunchSteps[kStepMinecraft];
    tracker.emit(kLoadingMinecraft, range.from);
    const std::string& version = request.minecraft_version;
    const fs::path folder = versions_dir() / version;
    ensure_dir(folder);
    // The document is stored before the jar is checked, so the version folder holds it even when
    // the jar download then fails.
    store_version_document(folder / fmt::format("{}.json", version), document);

    const fs::path jar = folder / fmt::format("{}.jar", version);
    const FileCheck check = client_file_check(document);
    // A cached jar that passes the document's check is kept. Otherwise the jar is fetched with its
    // progress spread from the step's from to its to percentage, and verified against the same
    // check.
    if (!cached_file_usable(jar, check)) {
        auto url = client_download_url(document);
        if (!url) return url.error();
        auto fetched = download_with_progress(*url, jar, tracker, kLoadingMinecraft, range.from, range.to, check);
        if (!fetched) return fetched.error();
    }
    tracker.set_status(kStepMinecraft, StepStatus::done);
    tracker.emit(kMinecraftLoaded, range.to);
    return {};
}

}  // namespace

Result<InstalledGame> install_game_version(const InstallRequest& request) {
    return install_game_version(request, default_install_services());
}

Result<InstalledGame> install_game_version(const InstallRequest& request, const InstallServices& services) {
    ProgressTracker& tracker = *request.tracker;
    // A null platform in the services falls back to the host's, so tests may leave it unset.
    const GamePlatform& platform = services.platform ? *services.platform : host_game_platform();

    tracker.set_status(kStepManifest, StepStatus::active);
    tracker.emit(kLoadingManifest, kLaunchSteps[kStepManifest].from);
    auto document = fetch_version_document(request.minecraft_version);
    if (!document) return std::move(document).error();
    tracker.set_status(kStepManifest, StepStatus::done);

    if (auto client = install_client(request, *document, tracker); !client) return client.error();

    const auto game_libraries = document_libraries(*document);
    auto game_paths = download_libraries(game_libraries, kStepGameLibraries, tracker);
    if (!game_paths) return std::move(game_paths).error();

    // The asset index and what the cache holds of it are worked out while the Forge installer runs.
    AssetsAhead assets_ahead(*document);
    auto installed = run_forge_installer(tracker, request.minecraft_version, request.forge_version, request.java_path,
                                         kStepForgeInstaller, platform, services.run_installer);
    if (!installed) return installed.error();
    // This must follow the installer run: it reads the jar without checking it again and relies on
    // the check that run made.
    auto forge_document = read_forge_version_document(request.minecraft_version, request.forge_version, tracker);
    if (!forge_document) return std::move(forge_document).error();

    const auto forge_libraries = document_libraries(*forge_document);
    auto forge_paths = download_libraries(forge_libraries, kStepForgeLibraries, tracker);
    if (!forge_paths) return std::move(forge_paths).error();

    // Natives are drawn from both library lists together.
    install_natives(game_libraries, forge_libraries, request.minecraft_version, tracker, platform,
                    services.extract_zip);
    std::string asset_index = install_assets(*document, request.minecraft_version, tracker, &assets_ahead);

    InstalledGame game;
    game.minecraft_version = request.minecraft_version;
    game.forge_version = request.forge_version;
    game.instance_dir = request.instance_dir;
    // The classpath takes the downloaded paths in list order rather than the raw documents, so
    // disallowed libraries are already left out.
    game.classpath = installed_classpath(*game_paths, *forge_paths, request.minecraft_version, request.forge_version);
    game.natives_dir = natives_folder(request.minecraft_version);
    game.asset_index = std::move(asset_index);
    game.main_class = forge_main_class(*forge_document);
    // The document is moved last, after main_class has read it.
    game.forge_document = std::move(*forge_document);
    return game;
}

}  // namespace quarn
